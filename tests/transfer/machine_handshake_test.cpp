// The machine handshakes: Start/Ready before a download, Stop/End after it, the upload start
// with its discard, the CTS wait, and how Reset and a vanished port end every wait.

#include "FakeTransferLine.h"
#include "tessel/transfer/MachineHandshake.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessel;
using tessel::test::FakeTransferLine;

namespace {

struct HandshakeFixture : ::testing::Test {
    FakeTransferLine line;
    TransferFlags flags;
    int pumps = 0;
    int waitingShown = 0;
    std::function<void(int)> onPump;
    QByteArray uploadStop;
    MachineHandshake handshake{line, flags, [this](std::chrono::microseconds) {
        ++pumps;
        line.Drain();
        if (onPump)
            onPump(pumps);
        // The port's trigger events reach the window on its next look at its events.
        for (const LineTrigger handle : line.TakeFired())
            handshake.TriggerFired(handle);
    }};
    std::function<void()> Waiting() { return [this] { ++waitingShown; }; }

    // The machine answers with `text` at the given pump: the port would fire the trigger.
    void AnswerAt(int pump, QByteArray text, QByteArray received = {})
    {
        onPump = [this, pump, text, received](int n) {
            if (n != pump)
                return;
            line.input += received.isEmpty() ? text : received;
            if (const LineTrigger handle = line.TriggerFor(text))
                handshake.TriggerFired(handle);
        };
    }
};

TEST_F(HandshakeFixture, DownloadStartSendsStartAndWaitsForReady)
{
    AnswerAt(4, "READY");
    EXPECT_EQ(handshake.StartOfDownload("START\r", "READY", Waiting()), HandshakeEnd::Done);
    EXPECT_EQ(line.sent, "START\r");
    EXPECT_EQ(waitingShown, 1);
    EXPECT_EQ(pumps, 4);
    EXPECT_FALSE(flags.awaitingTrigger);
    EXPECT_TRUE(line.triggers.empty());
    // Xon/Xoff off for the strings, back on afterwards.
    EXPECT_EQ(line.flowChanges, (QList<LineSoftwareFlow>{LineSoftwareFlow::None, LineSoftwareFlow::Both}));
}

TEST_F(HandshakeFixture, ReadyIsMatchedCaseSensitively)
{
    onPump = [this](int n) {
        if (n == 1) {
            const auto& [text, ignoreCase] = line.triggers.begin()->second;
            EXPECT_EQ(text, "READY");
            EXPECT_FALSE(ignoreCase);
            flags.resetRequested = true;
            flags.awaitingTrigger = false;
        }
    };
    EXPECT_EQ(handshake.StartOfDownload({}, "READY", Waiting()), HandshakeEnd::Reset);
}

TEST_F(HandshakeFixture, EmptyStringsSkipTheirSteps)
{
    line.flow = LineSoftwareFlow::None;
    EXPECT_EQ(handshake.StartOfDownload({}, {}, Waiting()), HandshakeEnd::Done);
    EXPECT_EQ(handshake.EndOfDownload({}, {}, true, false, Waiting()), HandshakeEnd::Done);
    EXPECT_TRUE(line.pieces.isEmpty());
    EXPECT_EQ(waitingShown, 0);
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(line.flow, LineSoftwareFlow::None);   // flow that was off stays off
}

TEST_F(HandshakeFixture, ResetEndsEveryWait)
{
    struct Case {
        const char* name;
        std::function<HandshakeEnd(HandshakeFixture&)> run;
    };
    const Case cases[] = {
        {"ready", [](HandshakeFixture& f) { return f.handshake.StartOfDownload("S", "R", {}); }},
        {"end", [](HandshakeFixture& f) { return f.handshake.EndOfDownload("S", "E", true, true, {}); }},
        {"cts", [](HandshakeFixture& f) { f.line.usesRts = true; return f.handshake.WaitForCts({}); }},
        {"upload ready", [](HandshakeFixture& f) { return f.handshake.StartOfUpload("S", "R", {}); }},
        {"first byte", [](HandshakeFixture& f) { return f.handshake.WaitForFirstByte(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeTransferLine();
        flags = TransferFlags();
        pumps = 0;
        onPump = [this](int n) {
            if (n == 50) {   // what Reset does: flags, then the port closes
                flags.resetRequested = true;
                flags.awaitingTrigger = false;
                line.open = false;
            }
        };
        EXPECT_EQ(c.run(*this), HandshakeEnd::Reset);
        EXPECT_EQ(pumps, 50);
        EXPECT_FALSE(flags.awaitingTrigger);
    }
}

TEST_F(HandshakeFixture, AVanishedPortEndsTheWait)
{
    onPump = [this](int n) {
        if (n == 7)
            line.open = false;
    };
    EXPECT_EQ(handshake.StartOfDownload({}, "READY", Waiting()), HandshakeEnd::LineLost);
    EXPECT_FALSE(flags.awaitingTrigger);
}

TEST_F(HandshakeFixture, EndOfDownloadAfterTheOwnLoopMatchesAnyCase)
{
    flags.sendActive = true;
    onPump = [this](int n) {
        if (n == 2) {
            const LineTrigger handle = line.TriggerFor("END");
            ASSERT_NE(handle, 0u);
            EXPECT_TRUE(line.triggers[handle].second);
            handshake.TriggerFired(handle);
        }
    };
    EXPECT_EQ(handshake.EndOfDownload("%", "END", true, true, Waiting()), HandshakeEnd::Done);
    EXPECT_FALSE(flags.sendActive);
    EXPECT_EQ(line.sent, "%");
    EXPECT_EQ(waitingShown, 1);
}

TEST_F(HandshakeFixture, CtsWaitRaisesRtsAndWaitsForTheMachine)
{
    line.usesRts = true;
    onPump = [this](int n) { line.cts = n >= 3; };
    EXPECT_EQ(handshake.WaitForCts(Waiting()), HandshakeEnd::Done);
    EXPECT_TRUE(line.rtsRaised);
    EXPECT_EQ(pumps, 3);

    line.usesRts = false;
    line.rtsRaised = false;
    EXPECT_EQ(handshake.WaitForCts(Waiting()), HandshakeEnd::Done);
    EXPECT_FALSE(line.rtsRaised);
}

TEST_F(HandshakeFixture, UploadDiscardKeepsWhatFollowsTheReadyString)
{
    struct Case { const char* name; QByteArray ready; QByteArray received; QByteArray kept; };
    const Case cases[] = {
        {"program after ready", "RDY", "noiseRDY%\nN10\n", "%\nN10\n"},
        {"nothing after ready", "RDY", "RDY", ""},
        {"no ready string", "", "junk", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeTransferLine();
        flags = TransferFlags();
        pumps = 0;
        if (c.ready.isEmpty())
            line.input = c.received;
        else
            AnswerAt(2, c.ready, c.received);
        EXPECT_EQ(handshake.StartOfUpload("GO", c.ready, Waiting()), HandshakeEnd::Done);
        EXPECT_EQ(line.input, c.kept);
        EXPECT_EQ(line.sent, "GO");
    }
}

TEST_F(HandshakeFixture, UploadEndSendsStopOnceAndEndsTheWatch)
{
    int notices = 0;
    handshake.SetUploadEndNotice([&notices] { ++notices; });
    EXPECT_FALSE(handshake.ArmUploadEnd("%", "\x13"));
    EXPECT_TRUE(handshake.WatchingUploadEnd());
    flags.awaitingTrigger = true;
    line.Receive("N10\n");
    EXPECT_FALSE(handshake.UploadEndArrived("\x13"));
    line.Receive("M30\n%\n");
    EXPECT_EQ(notices, 1);   // from the port's thread, for the window to post to itself
    EXPECT_TRUE(handshake.UploadEndArrived("\x13"));
    EXPECT_TRUE(flags.endStringSeen);
    EXPECT_TRUE(flags.awaitingTrigger);   // an End string does not end a handshake wait
    EXPECT_EQ(line.sent, QByteArray());   // queued, not yet drained
    EXPECT_EQ(line.pieces, (QList<QByteArray>{"\x13"}));
    EXPECT_FALSE(handshake.WatchingUploadEnd());
    EXPECT_FALSE(line.watch);
    // It counts once.
    line.Receive("%\n");
    EXPECT_FALSE(handshake.UploadEndArrived("\x13"));
    EXPECT_EQ(line.pieces.size(), 1);
    // Any trigger of the port ends the handshake wait in progress.
    handshake.TriggerFired(7);
    EXPECT_FALSE(flags.awaitingTrigger);
}

TEST_F(HandshakeFixture, ForgettingTheUploadEndEndsItsWatch)
{
    EXPECT_FALSE(handshake.ArmUploadEnd("M30", {}));
    handshake.ForgetUploadEnd();
    EXPECT_FALSE(line.watch);
    line.Receive("N10\nM30\n");
    EXPECT_FALSE(handshake.UploadEndArrived({}));
    EXPECT_FALSE(flags.endStringSeen);
    EXPECT_FALSE(handshake.ArmUploadEnd({}, {}));
    EXPECT_FALSE(handshake.WatchingUploadEnd());
}

TEST_F(HandshakeFixture, LongTriggerStringsAreWatchedByTheirFirst255)
{
    const QByteArray ready(300, 'R');
    onPump = [this](int) {
        ASSERT_EQ(line.triggers.size(), 1u);
        EXPECT_EQ(line.triggers.begin()->second.first.size(), kTriggerLength);
        flags.resetRequested = true;
    };
    handshake.StartOfDownload({}, ready, {});
}

TEST_F(HandshakeFixture, UploadEndAlreadyWaitingCountsAsSeen)
{
    line.input = "N10\nM30\n%\n";
    EXPECT_TRUE(handshake.ArmUploadEnd("%", "\x14"));
    EXPECT_TRUE(flags.endStringSeen);
    EXPECT_EQ(line.pieces, (QList<QByteArray>{"\x14"}));
    EXPECT_FALSE(line.watch);
    EXPECT_EQ(line.input, "N10\nM30\n%\n");   // the program stays for the protocol
    line = FakeTransferLine();
    line.input = "N10\n";
    EXPECT_FALSE(handshake.ArmUploadEnd("%", "\x14"));
    EXPECT_FALSE(flags.endStringSeen);
}

// A machine that answers at once: its answer arrives before the sender's next look at its
// events, and only a trigger armed before the string went out can see it.
TEST_F(HandshakeFixture, QuickAnswersAreSeen)
{
    struct Case {
        const char* name;
        QByteArray sent;
        QByteArray answer;
        std::function<HandshakeEnd(HandshakeFixture&)> run;
    };
    const Case cases[] = {
        {"download ready", "START", "READY",
         [](HandshakeFixture& f) { return f.handshake.StartOfDownload("START", "READY", {}); }},
        {"download end", "STOP", "end",
         [](HandshakeFixture& f) { return f.handshake.EndOfDownload("STOP", "END", true, true, {}); }},
        {"upload ready", "GO", "RDY",
         [](HandshakeFixture& f) { return f.handshake.StartOfUpload("GO", "RDY", {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeTransferLine();
        flags = TransferFlags();
        pumps = 0;
        line.answers[c.sent] = c.answer;
        onPump = [this](int n) {
            if (n == 100)   // a missed answer: Reset ends the wait
                flags.resetRequested = true;
        };
        EXPECT_EQ(c.run(*this), HandshakeEnd::Done);
        EXPECT_LE(pumps, 2);   // the wait's first look, and the upload's one after its discard
        EXPECT_TRUE(line.triggers.empty());
    }
}

// A short tape: Ready, the program and the End string in one burst, or the End string split
// across the moment the Ready string is seen. Either way it counts, and only once.
TEST_F(HandshakeFixture, UploadEndSentRightAfterReadyIsSeen)
{
    struct Case { const char* name; QByteArray burst; QByteArray later; };
    const Case cases[] = {
        {"one burst", "RDY\nN10\nM30\n%\n", ""},
        {"split end", "RDY\nN10\nM3", "0\n%\n"},
        {"end after arming", "RDY\nN10\n", "M30\n%\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line = FakeTransferLine();
        flags = TransferFlags();
        pumps = 0;
        uploadStop = "\x14";
        line.answers["GO"] = c.burst;
        ASSERT_EQ(handshake.StartOfUpload("GO", "RDY", {}), HandshakeEnd::Done);
        EXPECT_EQ(line.input, c.burst.mid(3));
        EXPECT_FALSE(flags.endStringSeen);
        // The End string may already be in the burst: then it counts at once.
        const bool seenAtOnce = handshake.ArmUploadEnd("M30", uploadStop);
        line.Receive(c.later);
        const bool seenLater = handshake.UploadEndArrived(uploadStop);
        EXPECT_NE(seenAtOnce, seenLater);
        EXPECT_TRUE(flags.endStringSeen);
        EXPECT_EQ(line.pieces.count("\x14"), 1);
        EXPECT_FALSE(line.watch);
    }
}

// An End string the machine sends before its Ready string is dropped with what precedes Ready.
TEST_F(HandshakeFixture, UploadEndBeforeReadyDoesNotCount)
{
    line.answers["GO"] = "M30\nRDY\nN10\n";
    ASSERT_EQ(handshake.StartOfUpload("GO", "RDY", {}), HandshakeEnd::Done);
    EXPECT_FALSE(handshake.ArmUploadEnd("M30", "\x14"));
    EXPECT_FALSE(flags.endStringSeen);
    EXPECT_TRUE(handshake.WatchingUploadEnd());
}

// Nothing reads what the machine sends during a download: from the Start string to the end of
// the End wait the port drops it once its triggers have seen it. An upload keeps everything.
TEST_F(HandshakeFixture, DownloadDropsWhatTheMachineSendsUploadKeepsIt)
{
    AnswerAt(2, "READY");
    ASSERT_EQ(handshake.StartOfDownload("START", "READY", {}), HandshakeEnd::Done);
    EXPECT_TRUE(line.dropInput);
    line.Receive("chatter while the program goes out");
    EXPECT_FALSE(line.input.contains("chatter"));
    pumps = 0;
    AnswerAt(2, "END");
    ASSERT_EQ(handshake.EndOfDownload("STOP", "END", true, true, {}), HandshakeEnd::Done);
    EXPECT_FALSE(line.dropInput);
    line.dropInput = true;
    ASSERT_EQ(handshake.StartOfUpload("GO", {}, {}), HandshakeEnd::Done);
    EXPECT_FALSE(line.dropInput);
}

TEST_F(HandshakeFixture, FirstByteWaitEndsWhenDataArrives)
{
    onPump = [this](int n) {
        if (n == 6)
            line.input = "%";
    };
    EXPECT_EQ(handshake.WaitForFirstByte(), HandshakeEnd::Done);
    EXPECT_EQ(pumps, 6);
}

} // namespace
