// ASCII receives on a scripted line: Ctrl-Z, the end-of-file timeout, bursts and failures.
#include "ProtocolFixture.h"

#include "tessel/protocol/ProtocolCodes.h"

namespace tessel {
namespace {

using test::ProtocolLine;
using test::ReadFile;
using test::WriteFile;

// Fixture for ASCII receives on the scripted line. SetUp gives every test the same end-of-file
// timeout, kEofTicks, so the timeout tests can move the line's clock by hand to exactly one tick
// before it runs out, or to the moment it does.
class AsciiReceive : public ProtocolLine {
protected:
    static constexpr int kEofTicks = 180;

    void SetUp() override
    {
        ProtocolLine::SetUp();
        protocol.SetAsciiEOFTimeout(kEofTicks);
    }

    // StartReceive returning 0 only means the receive was started. A missing name or a file that
    // can't be opened is reported later, as the finish code.
    void Receive(const QString& name)
    {
        protocol.SetFileName(name);
        ASSERT_EQ(protocol.StartReceive(), 0);
    }

    // blockIndex counts the bytes held in the current block that haven't reached the file yet. The
    // count is read while holding LockRecord, as the other tests do when they read engine state.
    uint32_t Collected()
    {
        auto hold = protocol.LockRecord();
        return protocol.Data().blockIndex;
    }

    // The machine's bytes have been taken from the line's input buffer.
    bool Taken() { return WaitFor([this] { return machine.InBuffUsed() == 0; }); }

    // Ticks left on the end-of-file timer. It reads exactly kEofTicks right after the timer is
    // armed or re-armed.
    int EofTicksLeft() { return machine.TimerTicksLeft(protocol.Data().timeoutTrigger); }
};

TEST_F(AsciiReceive, CtrlZEndsTheReceiveAndStays)
{
    Receive(Path("up.nc"));
    // Four bytes up to and including the marker are received. The five bytes of "after" stay on
    // the line unread.
    machine.Send(QByteArray("ABC\x1A") + "after");
    ASSERT_TRUE(WaitFinish());
    const auto r = Snapshot();
    EXPECT_EQ(r.finishCode, 0);
    EXPECT_EQ(protocol.ProtocolStatus(), ProtocolStatus::psOK);
    // The marker itself is written, so FileLength and BytesTransferred both count 4 bytes: "ABC"
    // plus 0x1A.
    EXPECT_EQ(ReadFile(Path("up.nc")), QByteArray("ABC\x1A"));
    EXPECT_EQ(protocol.FileLength(), 4);
    EXPECT_EQ(protocol.BytesTransferred(), 4);
    EXPECT_EQ(machine.InBuffUsed(), 5);   // what followed the marker is left on the line
    EXPECT_FALSE(r.offThreadEvent);
    // The first event is a status, the one before the finish is a status, and the finish comes
    // last.
    EXPECT_EQ(r.events.front(), "status:1");
    EXPECT_EQ(r.events[r.events.size() - 2], "status:2");
    EXPECT_EQ(r.events.back(), "finish:0");
}

TEST_F(AsciiReceive, TimeoutWritesWhatWasCollectedFirst)
{
    Receive(Path("up.nc"));
    // Nine bytes with no marker, so only the end-of-file timeout can end this receive.
    machine.Send("N10G0X1\r\n");
    ASSERT_TRUE(Taken());
    // Waiting until all 9 bytes are collected ensures the timeout is counted from the last byte
    // and not from the start.
    ASSERT_TRUE(WaitFor([this] { return Collected() == 9; }));
    machine.AdvanceTicks(kEofTicks);
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(ReadFile(Path("up.nc")), QByteArray("N10G0X1\r\n"));
}

TEST_F(AsciiReceive, ArrivingCharactersRearmTheTimeout)
{
    Receive(Path("up.nc"));
    machine.Send("N10");
    ASSERT_TRUE(Taken());
    ASSERT_TRUE(WaitFor([this] { return Collected() == 3; }));
    // The clock stops one tick short of the timeout, so only the next arrival can decide whether
    // the receive ends.
    machine.AdvanceTicks(kEofTicks - 1);
    ASSERT_TRUE(WaitFor([this] { return EofTicksLeft() == 1; }));

    // A slow machine: a few characters, far less than a block, just before the time runs out.
    machine.Send("G0");
    ASSERT_TRUE(WaitFor([this] { return Collected() == 5; }));
    // Two more bytes re-arm the timer to the full kEofTicks, even though a block is far from full.
    EXPECT_EQ(EofTicksLeft(), kEofTicks);
    machine.AdvanceTicks(kEofTicks - 1);
    ASSERT_TRUE(WaitFor([this] { return EofTicksLeft() == 1; }));
    // Lets any finish event that has been posted run. None may have been posted yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(Snapshot().finishCount, 0);

    // The one remaining tick ends the receive. The file holds both pieces, 3 + 2 = 5 bytes.
    machine.AdvanceTicks(1);
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(ReadFile(Path("up.nc")), QByteArray("N10G0"));
}

TEST_F(AsciiReceive, NothingReceivedEndsWithAnEmptyFile)
{
    Receive(Path("up.nc"));
    // The clock may only move once the timer is armed. Ticks advanced before that would be lost
    // and the receive would never end.
    ASSERT_TRUE(WaitFor([this] { return EofTicksLeft() == kEofTicks; }));
    machine.AdvanceTicks(kEofTicks);
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(ReadFile(Path("up.nc")), QByteArray());
}

TEST_F(AsciiReceive, LongBurstIsWrittenWhole)
{
    QByteArray burst;
    // 5000 bytes span many blocks. Each byte value 0x1A (i & 0xFF == 26) is replaced, so the only
    // marker is the final one.
    for (int i = 0; i < 5000; ++i) {
        const char c = static_cast<char>(i & 0xFF);
        burst.append(c == '\x1A' ? 'Z' : c);   // every byte value but the marker, CR LF included
    }
    burst.append("\x1A");
    Receive(Path("up.nc"));
    machine.Send(burst);
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(ReadFile(Path("up.nc")), burst);
}

TEST_F(AsciiReceive, BytesWaitingBeforeTheStartAreReceived)
{
    // The upload starts its receive once the machine's first bytes are there.
    machine.Send(QByteArray("%\r\nM30\r\n\x1A"));
    // The nine bytes "%", CR, LF, "M30", CR, LF and 0x1A must already sit in the input buffer
    // before the receive starts.
    ASSERT_TRUE(WaitFor([this] { return machine.InBuffUsed() == 9; }));
    Receive(Path("up.nc"));
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(ReadFile(Path("up.nc")), QByteArray("%\r\nM30\r\n\x1A"));
}

TEST_F(AsciiReceive, EmptyNameFinishesWithNoFilename)
{
    // StartReceive still returns 0. The missing name comes back only through the error event and
    // the finish code.
    Receive(QString());
    ASSERT_TRUE(WaitFinish());
    const auto r = Snapshot();
    EXPECT_EQ(r.finishCode, ProtocolError::ecNoFilename);
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "error:-6010/0"), r.events.end());
    EXPECT_FALSE(protocol.InProgress());
}

TEST_F(AsciiReceive, ExistingFileWithRenameGoesToTheDollarName)
{
    ASSERT_TRUE(WriteFile(Path("PART.NC"), "old"));
    Receive(Path("PART.NC"));
    machine.Send(QByteArray("NEW\x1A"));
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(ReadFile(Path("PART.NC")), QByteArray("old"));
    // The rename rule replaces the first character of the name with '$' and leaves the existing
    // file untouched.
    EXPECT_EQ(ReadFile(Path("$ART.NC")), QByteArray("NEW\x1A"));
    EXPECT_EQ(protocol.FileName(), Path("$ART.NC"));
}

TEST_F(AsciiReceive, ExistingFileWithWriteFailIsRefused)
{
    ASSERT_TRUE(WriteFile(Path("PART.NC"), "old"));
    // With this rule an existing file refuses the receive: nothing is written and the old contents
    // stay.
    protocol.SetWriteFailAction(WriteFailRule::wfWriteFail);
    Receive(Path("PART.NC"));
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, ProtocolError::ecCantWriteFile);
    EXPECT_EQ(protocol.ProtocolStatus(), ProtocolStatus::psCantWriteFile);
    EXPECT_EQ(ReadFile(Path("PART.NC")), QByteArray("old"));
    EXPECT_FALSE(protocol.InProgress());
}

TEST_F(AsciiReceive, FileThatCannotBeCreated)
{
    // A missing folder on receive finishes with ecFileNotFound.
    Receive(Path("nofolder/up.nc"));
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, ProtocolError::ecFileNotFound);
}

TEST_F(AsciiReceive, RefusedFileFinishesWithFileRejected)
{
    // The accept handler refuses the file, so the receive ends before any file is created.
    protocol.OnProtocolAccept = [](bool& accept, QString&) { accept = false; };
    Receive(Path("up.nc"));
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, ProtocolError::ecFileRejected);
    EXPECT_FALSE(QFile::exists(Path("up.nc")));
    EXPECT_FALSE(protocol.InProgress());
}

TEST_F(AsciiReceive, CancelKeepsWhatWasReceived)
{
    Receive(Path("up.nc"));
    QByteArray block(150, 'X');
    machine.Send(block);
    ASSERT_TRUE(Taken());
    // 150 bytes arrive. The expected file of 120 bytes with 30 still collected implies two whole
    // 60-byte blocks plus a 30-byte part block.
    ASSERT_TRUE(WaitFor([this] { return Collected() == 30; }));
    protocol.CancelProtocol();
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, ProtocolError::ecCancelRequested);
    // Whole blocks reached the file; the part block of a cancelled receive is dropped.
    EXPECT_EQ(ReadFile(Path("up.nc")), QByteArray(120, 'X'));
}

// Stop during an upload: the receive ends as the end-of-file time would end it, with the part
// block written; before the first byte there is nothing to end (the caller cancels instead).
TEST_F(AsciiReceive, EndReceiveWritesWhatCameAsTheSilenceWould)
{
    Receive(Path("up.nc"));
    ASSERT_TRUE(WaitFor([this] { return EofTicksLeft() == kEofTicks; }));
    // Before the first byte EndReceive returns false and leaves the receive running.
    EXPECT_FALSE(protocol.EndReceive());
    EXPECT_TRUE(protocol.InProgress());

    machine.Send(QByteArray(150, 'X'));
    ASSERT_TRUE(Taken());
    ASSERT_TRUE(WaitFor([this] { return Collected() == 30; }));
    // After data has arrived, EndReceive ends the receive like the timeout does. Unlike a cancel,
    // it writes the 30-byte part block as well, so all 150 bytes reach the file.
    EXPECT_TRUE(protocol.EndReceive());
    ASSERT_TRUE(WaitFinish());
    EXPECT_EQ(Snapshot().finishCode, 0);
    EXPECT_EQ(protocol.ProtocolStatus(), ProtocolStatus::psOK);
    EXPECT_EQ(ReadFile(Path("up.nc")), QByteArray(150, 'X'));
    EXPECT_FALSE(protocol.EndReceive());   // nothing runs any more
}

TEST_F(AsciiReceive, FileNameIsIgnoredWhileWriting)
{
    Receive(Path("up.nc"));
    ASSERT_TRUE(WaitFor([this] { return EofTicksLeft() == kEofTicks; }));
    // While the receive file is open, a new name is ignored and FileName keeps the one in use. The
    // cancel only ends the receive for the next test.
    protocol.SetFileName(Path("other.nc"));
    EXPECT_EQ(protocol.FileName(), Path("up.nc"));
    protocol.CancelProtocol();
    ASSERT_TRUE(WaitFinish());
}

} // namespace
} // namespace tessel
