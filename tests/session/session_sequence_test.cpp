// The transfer sequence driven on a session alone, no window: the line is a device double whose
// far end the test plays from inside the session's own wait loops.

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/history/TransferRecorder.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/DeviceDouble.h"
#include "tests/support/TestLine.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace tessel::test {
namespace {

constexpr char kDc2 = 0x12;
constexpr char kDc3 = 0x13;
constexpr char kDc4 = 0x14;
constexpr const char* kLineLostText = "Port closed: the line to the machine tool was lost";

// The control at the far end of the double: it answers what arrives, once per rule, looking
// every few milliseconds from the event loop of the test's thread.
class DoubleMachine {
public:
    explicit DoubleMachine(std::shared_ptr<DeviceDoubleState> line) : line_(std::move(line))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(2);
    }
    // When everything received so far holds `trigger`, the machine sends `reply`, once `first`
    // (when given) has run.
    void Answer(const QByteArray& trigger, const QByteArray& reply, std::function<void()> first = {})
    {
        rules_.push_back({trigger, reply, false, std::move(first)});
    }
    QByteArray Received()
    {
        Look();
        return received_;
    }

private:
    struct Rule {
        QByteArray trigger;
        QByteArray reply;
        bool done;
        std::function<void()> first;
    };
    void Look()
    {
        received_ += line_->TakeSent();
        for (Rule& rule : rules_) {
            if (!rule.done && received_.contains(rule.trigger)) {
                rule.done = true;
                if (rule.first)
                    rule.first();
                line_->Feed(rule.reply);
            }
        }
    }
    std::shared_ptr<DeviceDoubleState> line_;
    QTimer timer_;
    QByteArray received_;
    std::vector<Rule> rules_;
};

// A drip-fed mill: Xon/Xoff, DC2 answered with READY, DC4 with END.
MachineConfig XonXoffMill()
{
    MachineConfig m = PlainMachine(115200);
    m.SetHandshake(FlowControl::XonXoff);
    m.triggers[DownloadStart] = QByteArray(1, kDc2);
    m.triggers[DownloadReady] = "READY";
    m.triggers[DownloadStop] = QByteArray(1, kDc4);
    m.triggers[DownloadEnd] = "END";
    return m;
}

class SessionSequence : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        session = std::make_unique<TransferSession>(questions);
        log = std::make_unique<SessionLog>(*session);
        session->ComPort1.SetDeviceForTesting(std::make_unique<DeviceDouble>(line));
        machine = std::make_unique<DoubleMachine>(line);
    }
    void TearDown() override { session.reset(); }

    // Download chosen and connected: the program prepared, Transmit waiting.
    void Connect(const MachineConfig& m, const QByteArray& program)
    {
        questions.downloadFile = Write("part.nc", program);
        session->ChooseDownload(1, m);
        session->Go();
        ASSERT_EQ(session->Phase(), TransferPhase::Connected) << log->statuses.join(" | ").toStdString();
    }

    std::shared_ptr<DeviceDoubleState> line = std::make_shared<DeviceDoubleState>();
    std::unique_ptr<TransferSession> session;
    std::unique_ptr<SessionLog> log;
    std::unique_ptr<DoubleMachine> machine;
};

TEST_F(SessionSequence, DownloadGoesThroughItsPhasesAndTheMachineGetsTheProgramBetweenItsStrings)
{
    machine->Answer(QByteArray(1, kDc2), "READY");
    machine->Answer(QByteArray(1, kDc4), "END");
    const QByteArray program = Program(40);
    Connect(XonXoffMill(), program);
    EXPECT_EQ(session->Commands().go, GoAction::Transmit);

    session->Go();   // returns once the machine has said END

    const std::vector<TransferPhase> expected{TransferPhase::Chosen, TransferPhase::Connected,
        TransferPhase::Handshaking, TransferPhase::Sending, TransferPhase::Handshaking, TransferPhase::Finished};
    EXPECT_EQ(log->phases, expected);
    QByteArray prepared = program;
    prepared.replace("\n", "\r\n");
    EXPECT_EQ(machine->Received(), kDc2 + prepared + kDc4);
    EXPECT_TRUE(log->statuses.contains("Waiting for machine tool"));
    EXPECT_TRUE(log->statuses.contains("Download complete"));
    EXPECT_EQ(session->StatusText(), "Machine tool indicates completion");
    const SessionCommands after = session->Commands();
    EXPECT_TRUE(after.goEnabled);
    EXPECT_FALSE(after.running);
    EXPECT_TRUE(after.reviewEnabled);
    EXPECT_TRUE(session->ComPort1.Open());
    EXPECT_TRUE(questions.failures.isEmpty()) << questions.failures.join('\n').toStdString();
}

// Each question answered both ways: what the session then offers and shows.
TEST_F(SessionSequence, TheChoicesFollowTheAnswersToTheirQuestions)
{
    const QString part = Write("part.nc", "G0\n");
    struct Case {
        const char* what;
        TransferDirection direction;
        QString answer;
        QString offered;    // a command-line file waiting
        QString file;       // what the session then holds
        int asked;
        bool goEnabled;
        const char* status;
    };
    const Case cases[] = {
        {"download chosen", TransferDirection::Download, part, {}, part, 1, true, "Ready"},
        {"download cancelled", TransferDirection::Download, {}, {}, {}, 1, false, "No file specified"},
        {"command-line file, no question", TransferDirection::Download, {}, part, part, 0, true, "Ready"},
        {"upload named without extension", TransferDirection::Upload, dir.filePath("O100"), {}, dir.filePath("O100.nc"), 1, true, "Ready"},
        {"upload named with a dot only", TransferDirection::Upload, dir.filePath("O100."), {}, dir.filePath("O100.nc"), 1, true, "Ready"},
        {"upload named with extension", TransferDirection::Upload, dir.filePath("O100.tap"), {}, dir.filePath("O100.tap"), 1, true, "Ready"},
        {"upload cancelled", TransferDirection::Upload, {}, {}, {}, 1, false, "No file specified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedQuestions asked;
        TransferSession s(asked);
        asked.downloadFile = asked.uploadFile = c.answer;
        if (!c.offered.isEmpty())
            s.OfferCommandLineFile(c.offered);
        if (c.direction == TransferDirection::Download)
            s.ChooseDownload(1, PlainMachine(9600));
        else
            s.ChooseUpload(1, PlainMachine(9600));
        EXPECT_EQ(s.Direction(), c.direction);
        EXPECT_EQ(s.Phase(), TransferPhase::Chosen);
        EXPECT_EQ(s.File(), c.file);
        EXPECT_EQ(asked.downloadAsked + asked.uploadAsked, c.asked);
        EXPECT_EQ(s.Commands().goEnabled, c.goEnabled);
        EXPECT_EQ(s.Commands().reviewEnabled, c.goEnabled && c.direction == TransferDirection::Download);
        EXPECT_EQ(s.StatusText(), c.status);
        EXPECT_EQ(s.MachineName(), "Mill");
    }
}

// The session keeps the record as chosen: an edit of that machine counts from the next Connect,
// an edit of another machine (or the terminal choosing one) does not reach it.
TEST_F(SessionSequence, OnlyAnEditOfTheChosenMachineReachesTheNextConnect)
{
    questions.downloadFile = Write("part.nc", "G0\n");
    session->ChooseDownload(1, PlainMachine(9600));
    session->MachineEdited(2, PlainMachine(19200));
    session->Go();
    ASSERT_EQ(session->Phase(), TransferPhase::Connected);
    EXPECT_EQ(line->settings.baud, 9600);

    session->Reset();
    session->ChooseDownload(1, PlainMachine(9600));
    session->MachineEdited(1, PlainMachine(4800));
    session->Go();
    ASSERT_EQ(session->Phase(), TransferPhase::Connected);
    EXPECT_EQ(line->settings.baud, 4800);
    EXPECT_EQ(session->Machine().speed, 4800);
}

TEST_F(SessionSequence, AProgramThatCannotBePreparedIsReportedAndTheTransferReset)
{
    questions.downloadFile = Write("part.nc", "G0\n");
    session->ChooseDownload(1, XonXoffMill());
    ASSERT_TRUE(QFile::remove(questions.downloadFile));   // gone before Connect

    session->Go();

    ASSERT_EQ(questions.failures.size(), 1);
    EXPECT_TRUE(questions.failures[0].contains(questions.downloadFile)) << questions.failures[0].toStdString();
    EXPECT_EQ(session->Phase(), TransferPhase::Idle);
    EXPECT_EQ(session->Direction(), TransferDirection::None);
    EXPECT_FALSE(session->ComPort1.Open());
    EXPECT_EQ(session->StatusText(), "Reset");
}

// A restart block set on a longer version of the program: refused at Connect, with the counts.
TEST_F(SessionSequence, ARestartBlockBeyondTheProgramIsRefused)
{
    questions.downloadFile = Write("part.nc", Program(8));   // 11 lines
    session->ChooseDownload(1, XonXoffMill());
    session->startBlock = 12;
    session->Go();
    ASSERT_EQ(questions.failures.size(), 1);
    EXPECT_EQ(questions.failures[0], "The restart block 12 is beyond the end of the program, which has 11 blocks.");
    EXPECT_EQ(session->Phase(), TransferPhase::Idle);
    EXPECT_FALSE(session->ComPort1.Open());

    // The last line is still a restart block.
    questions.failures.clear();
    session->ChooseDownload(1, XonXoffMill());
    session->startBlock = 11;
    session->Go();
    EXPECT_TRUE(questions.failures.isEmpty()) << questions.failures.join('\n').toStdString();
    EXPECT_EQ(session->Phase(), TransferPhase::Connected);
}

TEST_F(SessionSequence, StopEndsAHeldSendAndKeepsThePortResetClosesIt)
{
    // Ready, then Xoff at once: the program waits on the machine until Stop.
    machine->Answer(QByteArray(1, kDc2), QByteArray("READY") + kDc3);
    Connect(XonXoffMill(), Program(200));
    After(300, [this] { session->Stop(); });

    session->Go();   // returns when Stop has ended the send

    EXPECT_EQ(session->StatusText(), "Download cancelled");
    EXPECT_EQ(session->Phase(), TransferPhase::Finished);
    EXPECT_TRUE(session->ComPort1.Open());
    EXPECT_TRUE(session->Commands().goEnabled);
    EXPECT_FALSE(session->Commands().running);
    EXPECT_EQ(session->Commands().go, GoAction::Transmit);

    session->Reset();
    EXPECT_EQ(session->Phase(), TransferPhase::Idle);
    EXPECT_FALSE(session->ComPort1.Open());
    EXPECT_EQ(session->Commands().go, GoAction::Connect);
    EXPECT_FALSE(session->Commands().goEnabled);
    EXPECT_TRUE(session->File().isEmpty());
    EXPECT_EQ(session->StatusText(), "Reset");
}

// A machine that never answers Ready: Reset ends the wait; a pulled cable ends it with the reason.
// The history row keeps the line errors the port's driver counted while the transfer ran; those
// counted before Transmit belong to no transfer.
TEST_F(SessionSequence, TheHistoryRowKeepsTheLineErrorsCountedDuringTheTransfer)
{
    TransferHistory history;
    history.Open(dir.filePath("history.sqlite"), "interrupted");
    TransferRecorder recorder(&history);
    session->SetRecorder(&recorder);
    // The port reads the driver's counts once a tick: wait until it has them.
    const auto portHas = [&](uint64_t parity) {
        for (int i = 0; i < 10000; ++i) {
            const std::optional<LineErrorCounts> counts = session->ComPort1.LineErrorsSinceOpen();
            if (counts && counts->parity == parity)
                return;
            ::usleep(1000);
        }
    };
    machine->Answer(QByteArray(1, kDc2), "READY", [&] {
        line->AddErrors(1, 2, 3, 0);
        portHas(9);
    });
    machine->Answer(QByteArray(1, kDc4), "END");
    Connect(XonXoffMill(), Program(40));
    line->AddErrors(7, 7, 7, 0);
    portHas(7);

    session->Go();
    ASSERT_EQ(session->StatusText(), "Machine tool indicates completion");
    ASSERT_TRUE(history.Flush(20000));
    HistoryConnection look;
    ASSERT_TRUE(look.Open(dir.filePath("history.sqlite")).ok);
    const std::vector<HistoryRow> rows = ReadHistoryRows(look.Database());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].parityErrors, 2);
    EXPECT_EQ(rows[0].framingErrors, 1);
    EXPECT_EQ(rows[0].overrunErrors, 3);
}

TEST_F(SessionSequence, TheReadyWaitEndsByResetOrByALostLine)
{
    for (const bool pullCable : {false, true}) {
        SCOPED_TRACE(pullCable ? "line lost" : "Reset");
        SetUp();
        Connect(XonXoffMill(), Program(5));
        After(200, [this, pullCable] {
            if (pullCable)
                line->hangup = true;
            else
                session->Reset();
        });

        const QString program = session->File();
        session->Go();

        // A lost line keeps the choice: once the cable is back, Connect tries again.
        EXPECT_EQ(session->Phase(), pullCable ? TransferPhase::Chosen : TransferPhase::Idle);
        EXPECT_EQ(session->File(), pullCable ? program : QString());
        EXPECT_EQ(session->Commands().goEnabled, pullCable);
        EXPECT_EQ(session->Commands().go, GoAction::Connect);
        EXPECT_EQ(session->Alarm(), pullCable ? TransferAlarm::LineLost : TransferAlarm::None);
        EXPECT_FALSE(session->ComPort1.Open());
        EXPECT_FALSE(session->Running());
        EXPECT_EQ(session->StatusText(), pullCable ? kLineLostText : "Reset");
        EXPECT_TRUE(log->statuses.contains("Waiting for machine tool"));
        EXPECT_EQ(machine->Received(), QByteArray(1, kDc2));   // nothing of the program went out
        TearDown();
    }
}

// While a received program waits for Stop, Receive again first saves it; when it cannot be
// saved, Receive is refused and the program stays for Stop, and Reset still gets out.
TEST_F(SessionSequence, ReceiveAgainKeepsTheProgramThatCame)
{
    for (const bool folderThere : {true, false}) {
        SCOPED_TRACE(folderThere ? "saved first" : "cannot be saved");
        SetUp();
        MachineConfig m = PlainMachine(115200);
        m.triggers[UploadStart] = QByteArray(1, kDc2);
        m.triggers[UploadReady] = "%\n";
        machine->Answer(QByteArray(1, kDc2), "%\nO1\nM30\n");
        questions.uploadFile = dir.filePath(folderThere ? "O1.nc" : "missing/O1.nc");
        session->ChooseUpload(1, m);
        session->Go();
        session->Protocol1.SetAsciiEOFTimeout(5);
        session->Go();
        ASSERT_TRUE(PumpUntil([this] { return session->Phase() == TransferPhase::AwaitingStop; }, 20000))
            << log->statuses.join(" | ").toStdString();

        if (folderThere)
            After(300, [this] { session->Reset(); });   // no second program comes: Reset ends the wait
        session->Go();   // Receive again

        if (folderThere) {
            EXPECT_EQ(Read(questions.uploadFile), "O1\r\nM30\r\n");
            EXPECT_FALSE(session->SavePending());
            const auto waited = std::find(log->phases.begin(), log->phases.end(), TransferPhase::AwaitingStop);
            ASSERT_NE(waited, log->phases.end());
            EXPECT_NE(std::find(waited, log->phases.end(), TransferPhase::Handshaking), log->phases.end());
        } else {
            EXPECT_EQ(questions.failures.size(), 1);
            EXPECT_TRUE(session->SavePending());
            EXPECT_EQ(session->Phase(), TransferPhase::AwaitingStop);
            EXPECT_FALSE(session->Running());
        }
        session->Reset();
        EXPECT_EQ(session->Phase(), TransferPhase::Idle);
        EXPECT_FALSE(session->SavePending());
        TearDown();
    }
}

TEST_F(SessionSequence, AnUploadThatFallsSilentWaitsForStopWhichSavesIt)
{
    MachineConfig m = PlainMachine(115200);
    m.triggers[UploadStart] = QByteArray(1, kDc2);
    m.triggers[UploadReady] = "%\n";
    const QByteArray program = "O1000\nN10 G00 X1.\nN20 M30\n%\n";
    machine->Answer(QByteArray(1, kDc2), "%\n" + program);
    questions.uploadFile = dir.filePath("O1000.nc");
    session->ChooseUpload(1, m);
    session->Go();
    ASSERT_EQ(session->Phase(), TransferPhase::Connected);
    session->Protocol1.SetAsciiEOFTimeout(5);   // a quarter of a second of silence ends it

    session->Go();
    ASSERT_TRUE(PumpUntil([this] { return session->Phase() == TransferPhase::AwaitingStop; }, 20000))
        << log->statuses.join(" | ").toStdString();
    EXPECT_TRUE(session->SavePending());
    EXPECT_FALSE(QFile::exists(questions.uploadFile));
    EXPECT_TRUE(session->StatusText().startsWith("Sender has stopped transmitting"));

    session->Stop();

    EXPECT_EQ(session->StatusText(), "File saved");
    EXPECT_EQ(session->Phase(), TransferPhase::Finished);
    EXPECT_FALSE(session->SavePending());
    QByteArray saved = program;
    saved.replace("\n", "\r\n");
    EXPECT_EQ(Read(questions.uploadFile), saved);
}

} // namespace
} // namespace tessel::test
