// ASCII transmits on a scripted line: exact delivery, pauses, cancel and failures.
#include "ProtocolFixture.h"

#include "tessel/protocol/ProtocolCodes.h"

namespace tessel {
namespace {

using test::ProtocolLine;
using test::ReadFile;
using test::WriteFile;

class AsciiTransmit : public ProtocolLine {
protected:
    void Send(const QByteArray& content)
    {
        ASSERT_TRUE(WriteFile(Path("send.nc"), content));
        protocol.SetFileMask(Path("send.nc"));
        base = Received().size();
        ASSERT_EQ(protocol.StartTransmit(), 0);
    }

    // What this transfer has delivered so far.
    QByteArray Delivered() { return Received().mid(base); }

    // Everything the engine put on the line has reached the machine.
    bool LineDrained()
    {
        return WaitFor([this] {
            return machine.OutBuffUsed() == 0 && Delivered().size() == protocol.Data().bytesTransferred.load();
        });
    }

    // Runs the transmit to its end, moving the clock by hand whenever the engine waits on its
    // timer. The trace reads "p<ms>" for a pause kept in the step, "t<ticks>@<bytes>" for a
    // pause left to the timer after that many bytes reached the machine.
    std::string RunWithTimers()
    {
        std::string trace;
        size_t pausesSeen = 0;
        auto takePauses = [&] {
            const auto pauses = Snapshot().pauses;
            for (; pausesSeen < pauses.size(); ++pausesSeen)
                trace += "p" + std::to_string(pauses[pausesSeen]) + " ";
        };
        for (int guard = 0; guard < 100; ++guard) {
            if (!WaitFor([this] { return Snapshot().finishCount > 0 || EngineState() == AsciiState::taSendDelay; }))
                return trace + "hung in state " + std::to_string(int(EngineState())) + " pauses " + std::to_string(Snapshot().pauses.size());
            takePauses();
            if (Snapshot().finishCount > 0)
                break;
            if (!LineDrained())
                return trace + "not drained";
            const int ticks = machine.TimerTicksLeft(protocol.Data().timeoutTrigger);
            trace += "t" + std::to_string(ticks) + "@" + std::to_string(Delivered().size()) + " ";
            // One tick short the engine still waits and nothing more goes out.
            if (ticks > 1) {
                machine.AdvanceTicks(ticks - 1);
                if (!WaitFor([&] { return machine.TimerTicksLeft(protocol.Data().timeoutTrigger) == 1; }))
                    return trace + "timer lost";
                if (EngineState() != AsciiState::taSendDelay)
                    return trace + "left early";
            }
            const qsizetype before = Received().size();
            machine.AdvanceTicks(1);
            if (!WaitFor([&] { return EngineState() != AsciiState::taSendDelay || Received().size() > before; }))
                return trace + "not resumed";
        }
        if (!trace.empty())
            trace.pop_back();
        return trace;
    }

    qsizetype base = 0;
};

TEST_F(AsciiTransmit, DeliversTheFileExactlyWithoutCtrlZ)
{
    QByteArray content;
    for (int i = 0; i < 9000; ++i)
        content.append(static_cast<char>((i * 31 + i / 7) & 0xFF));   // CR, LF, 0x1A and 0x80-0xFF included
    content.append("\r\nM30\r\n\x1A");
    QByteArray expected = content;
    expected.replace('\x1A', QByteArray());
    ASSERT_LT(expected.size(), content.size());

    Send(content);
    ASSERT_TRUE(WaitFinish());
    ASSERT_TRUE(LineDrained());
    const auto r = Snapshot();
    EXPECT_EQ(r.finishCode, 0);
    EXPECT_EQ(r.finishCount, 1);
    EXPECT_EQ(protocol.ProtocolStatus(), ProtocolStatus::psEndFile);
    EXPECT_EQ(Delivered(), expected);
    EXPECT_EQ(protocol.FileLength(), content.size());
    EXPECT_EQ(protocol.BytesTransferred(), expected.size());
    EXPECT_FALSE(protocol.InProgress());
    EXPECT_FALSE(r.offThreadEvent);   // the events ran here, on the owner thread
    ASSERT_GE(r.events.size(), 4u);
    EXPECT_EQ(r.events.front(), "status:1");
    EXPECT_EQ(r.events.back(), "finish:0");
    EXPECT_EQ(r.events[r.events.size() - 2], "status:2");
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "log:4"), r.events.end());
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "log:5"), r.events.end());
    EXPECT_TRUE(r.pauses.empty());
}

TEST_F(AsciiTransmit, SuppressCtrlZEndsTheBlockAtTheMarker)
{
    protocol.SetAsciiSuppressCtrlZ(true);
    QByteArray first(60, 'A');
    first[10] = '\x1A';          // the rest of this block is dropped
    const QByteArray second(30, 'B');
    Send(first + second);
    ASSERT_TRUE(WaitFinish());
    ASSERT_TRUE(LineDrained());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(Received(), QByteArray(10, 'A') + second);
}

TEST_F(AsciiTransmit, Translations)
{
    struct Case { EolTranslation cr; EolTranslation lf; const char* sent; };
    const Case cases[] = {
        {EolTranslation::aetNone, EolTranslation::aetNone, "G1\r\nX\rY\n"},
        {EolTranslation::aetStrip, EolTranslation::aetNone, "G1\nXY\n"},
        {EolTranslation::aetNone, EolTranslation::aetStrip, "G1\rX\rY"},
        {EolTranslation::aetAddLFAfter, EolTranslation::aetNone, "G1\r\n\nX\r\nY\n"},
        {EolTranslation::aetNone, EolTranslation::aetAddCRBefore, "G1\r\r\nX\rY\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        rec = {};
        protocol.SetAsciiCRTranslation(c.cr);
        protocol.SetAsciiLFTranslation(c.lf);
        Send("G1\r\nX\rY\n");
        ASSERT_TRUE(WaitFinish());
        ASSERT_TRUE(LineDrained());
        EXPECT_EQ(Delivered(), QByteArray(c.sent));
        EXPECT_EQ(Snapshot().finishCode, 0);
    }
}

// Every pause starts once the line has sent the character it follows, so the step holds no
// output back while it waits. The pauses after one character (its line pause, then its
// character pause) are kept in the step while they stay below 250 ms in total; beyond that the
// rest is left to the line's timer in whole 55-ms ticks.
TEST_F(AsciiTransmit, LineAndCharacterPauses)
{
    struct Case { int lineDelay; int charDelay; QByteArray file; std::string trace; };
    const Case cases[] = {
        {100, 0, "A\rB\rC\rD\r", "p100 p100 p100 p100"},
        {300, 0, "A\rB\r", "t6@2 t6@4"},
        {0, 0, "A\rB\rC\r", ""},
        {0, 100, "ABC", "p100 p100 p100"},
        {55, 0, "\r\r\r\r\r\r", "p55 p55 p55 p55 p55 p55"},
        {100, 100, "A\r", "p100 p100 p100"},   // after the CR: its line pause, then its character pause
        {200, 100, "A\rB", "p100 p200 t2@2 p100"},   // at the CR 200 + 100 is not below 250
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        rec = {};
        protocol.SetAsciiLineDelay(c.lineDelay);
        protocol.SetAsciiCharDelay(c.charDelay);
        Send(c.file);
        const std::string trace = RunWithTimers();
        EXPECT_EQ(trace, c.trace);
        ASSERT_TRUE(WaitFinish());
        EXPECT_EQ(Snapshot().finishCode, 0);
        ASSERT_TRUE(LineDrained());
        EXPECT_EQ(Delivered(), c.file);
    }
}

TEST_F(AsciiTransmit, CancelDuringTimedPause)
{
    protocol.SetAsciiLineDelay(300);
    Send("G0X1\rG0X2\r");
    ASSERT_TRUE(WaitState(AsciiState::taSendDelay));
    protocol.CancelProtocol();
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, ProtocolError::ecCancelRequested);
    EXPECT_EQ(protocol.ProtocolStatus(), ProtocolStatus::psCancelRequested);
    EXPECT_FALSE(protocol.InProgress());
    machine.AdvanceTicks(10);   // the old timer no longer reaches the engine
    ASSERT_TRUE(WaitFor([this] { return machine.OutBuffUsed() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Snapshot().finishCount, 1);
    EXPECT_FALSE(Received().contains("X2"));
    protocol.CancelProtocol();   // nothing runs any more: nothing happens
    QCoreApplication::processEvents();
    EXPECT_EQ(Snapshot().finishCount, 1);
}

TEST_F(AsciiTransmit, MissingFiles)
{
    ASSERT_TRUE(WriteFile(Path("there.nc"), "G0\r"));
    struct Case { QString mask; int code; };
    const Case cases[] = {
        {Path("absent.nc"), ProtocolError::ecFileNotFound},
        {Path("nofolder/absent.nc"), ProtocolError::ecDirNotFound},
        {Path("*.xyz"), ProtocolError::ecNoMatchingFiles},
        {QString(), ProtocolError::ecNoSearchMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        rec = {};
        protocol.SetFileMask(c.mask);
        ASSERT_EQ(protocol.StartTransmit(), 0);
        ASSERT_TRUE(WaitFinish());
        const auto r = Snapshot();
        EXPECT_EQ(r.finishCode, c.code);
        // The error event sees the new code while ProtocolError still holds the old one.
        const std::string error = "error:" + std::to_string(c.code) + "/0";
        EXPECT_NE(std::find(r.events.begin(), r.events.end(), error), r.events.end());
        EXPECT_EQ(protocol.ProtocolError(), c.code);
        EXPECT_FALSE(protocol.InProgress());
        EXPECT_EQ(r.events.back(), "finish:" + std::to_string(c.code));
    }
    EXPECT_TRUE(Received().isEmpty());
}

// The machine holds the line with Xoff and never releases it.
TEST_F(AsciiTransmit, OutputTimeouts)
{
    protocol.SetTransmitTimeout(100);
    machine.Hold(true);

    // No room for the next block within the timeout: the transfer ends, with no error and the
    // status left as it was.
    Send(QByteArray(20000, 'G'));
    ASSERT_TRUE(WaitState(AsciiState::taWaitFreeSpace));
    ASSERT_TRUE(WaitFor([this] { return machine.OutBuffFree() < 61; }));
    machine.AdvanceTicks(100);
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(protocol.ProtocolStatus(), ProtocolStatus::psOK);

    // The last block never leaves the output buffer: fatal time out.
    machine.FlushOutBuffer();
    rec = {};
    Send("G0X1\r");
    ASSERT_TRUE(WaitState(AsciiState::taFinishDrain));
    machine.AdvanceTicks(100);
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, ProtocolError::ecTimeout);
    machine.FlushOutBuffer();
    machine.Hold(false);
}

TEST_F(AsciiTransmit, StatusTimerReportsProgress)
{
    protocol.SetAsciiLineDelay(300);
    Send("A\rB\r");
    ASSERT_TRUE(WaitState(AsciiState::taSendDelay));
    const size_t before = Snapshot().events.size();
    machine.AdvanceTicks(protocol.StatusInterval());
    ASSERT_TRUE(WaitFor([&] {
        const auto r = Snapshot();
        return std::find(r.events.begin() + before, r.events.end(), "status:0") != r.events.end();
    }));
    EXPECT_FALSE(Snapshot().offThreadEvent);
    protocol.CancelProtocol();
    ASSERT_TRUE(WaitFinish());
}

TEST_F(AsciiTransmit, EmptyFileFinishesAtOnce)
{
    Send(QByteArray());
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(protocol.FileLength(), 0);
    EXPECT_FALSE(protocol.InProgress());
}

// A transmit reads nothing the machine sends: the line drops it, so a machine that talks (an
// echoing control) never fills the input and stops the port's reading. A receive keeps it all.
TEST_F(AsciiTransmit, WhatTheMachineSendsIsDroppedWhileSending)
{
    protocol.SetAsciiLineDelay(300);
    Send("G0X1\rG0X2\r");
    ASSERT_TRUE(WaitState(AsciiState::taSendDelay));
    EXPECT_TRUE(machine.DropsInput());
    machine.Send("G0X1\r");   // the echo
    EXPECT_EQ(machine.InBuffUsed(), 0);
    protocol.CancelProtocol();
    ASSERT_TRUE(WaitFinish());
    protocol.SetFileName(Path("up.nc"));
    ASSERT_EQ(protocol.StartReceive(), 0);
    EXPECT_FALSE(machine.DropsInput());
}

TEST_F(AsciiTransmit, ASecondTransferRunsAfterTheFirst)
{
    Send("G0X1\r");
    ASSERT_TRUE(WaitFinish());
    ASSERT_TRUE(LineDrained());
    rec = {};
    Send("G0X2\r");
    ASSERT_TRUE(WaitFinish());
    ASSERT_TRUE(LineDrained());
    EXPECT_EQ(Received(), "G0X1\rG0X2\r");   // the whole line, both transfers
    EXPECT_EQ(Snapshot().finishCode, 0);
}

} // namespace
} // namespace tessel
