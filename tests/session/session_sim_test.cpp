// Sessions over pseudo-terminals against the simulated machine: one line on the test's thread,
// and two lines served at once, each session on a thread of its own, as the service runs them.

#include "tests/session/SessionFixture.h"
#include "tests/support/DripFedLine.h"
#include "tests/support/TestLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <memory>
#include <string>
#include <utility>

namespace tessel::test {
namespace {

using sim::SimOptions;

// One download served on a thread of its own: the session is made, driven and ended there, its
// wait loops pumping that thread's events, its questions answered by rule.
struct ServedDownload {
    ServedDownload(MachineConfig m, QString file, QString line)
        : machine(std::move(m)), program(std::move(file)), device(std::move(line)) {}

    MachineConfig machine;
    QString program;
    QString device;
    // Results, read once the thread has ended.
    TransferPhase phase = TransferPhase::Idle;
    QString status;
    QByteArray prepared;
    qint64 elapsedMs = 0;

    QThread* Start()
    {
        QThread* thread = QThread::create([this] {
            ScriptedQuestions questions;
            questions.downloadFile = program;
            TransferSession session(questions, SessionOptions{0});
            session.ComPort1.DeviceOverride = device;
            QElapsedTimer clock;
            clock.start();
            session.ChooseDownload(1, machine);
            session.Go();   // Connect
            if (session.Phase() == TransferPhase::Connected) {
                QFile file(session.preparedPath);
                if (file.open(QIODevice::ReadOnly))
                    prepared = file.readAll();
                session.Go();   // Transmit: returns when the machine has said END
            }
            elapsedMs = clock.elapsed();
            phase = session.Phase();
            status = session.StatusText();
        });
        thread->start();
        return thread;
    }
};

class SessionOnSimulatedMachine : public SessionTest {};

TEST_F(SessionOnSimulatedMachine, DownloadOnTheTestsThreadArrivesByteForByte)
{
    auto control = StartMachine(DripFedControl(38400));
    ScriptedQuestions& q = questions;
    q.downloadFile = Write("part.nc", Program(300));
    TransferSession session(q);
    session.ComPort1.DeviceOverride = control->DevicePath();
    session.ChooseDownload(1, DripFedMachine(38400));
    session.Go();
    ASSERT_EQ(session.Phase(), TransferPhase::Connected) << session.StatusText().toStdString();
    const QByteArray prepared = Read(session.preparedPath);

    session.Go();

    EXPECT_EQ(session.Phase(), TransferPhase::Finished) << session.StatusText().toStdString();
    EXPECT_EQ(session.StatusText(), "Machine tool indicates completion");
    ASSERT_TRUE(PumpUntil([&] { return control->Sim().Report().downloads == 1; }));
    EXPECT_EQ(control->Sim().Received(), prepared);
}

// Without Xon/Xoff the protocol sends the program; its finish runs the end handshake.
TEST_F(SessionOnSimulatedMachine, ProtocolDownloadFinishesThroughTheEndHandshake)
{
    SimOptions o = DripFedControl(38400);
    o.xonXoff = false;
    auto control = StartMachine(o);
    MachineConfig m = DripFedMachine(38400);
    m.SetHandshake(FlowControl::None);
    questions.downloadFile = Write("part.nc", Program(100));
    TransferSession session(questions);
    SessionLog log(session);
    session.ComPort1.DeviceOverride = control->DevicePath();
    session.ChooseDownload(1, m);
    session.Go();
    const QByteArray prepared = Read(session.preparedPath);
    session.Go();   // returns once the protocol runs

    ASSERT_TRUE(PumpUntil([&] { return session.Phase() == TransferPhase::Finished; }, 20000))
        << log.statuses.join(" | ").toStdString();
    const std::vector<TransferPhase> expected{TransferPhase::Chosen, TransferPhase::Connected,
        TransferPhase::Handshaking, TransferPhase::Sending, TransferPhase::Handshaking, TransferPhase::Finished};
    EXPECT_EQ(log.phases, expected);
    EXPECT_TRUE(log.statuses.contains("Download complete"));
    EXPECT_EQ(session.StatusText(), "Machine tool indicates completion");
    EXPECT_TRUE(session.Commands().goEnabled);
    ASSERT_TRUE(PumpUntil([&] { return control->Sim().Report().downloads == 1; }));
    EXPECT_EQ(control->Sim().Received(), prepared);
}

// The machine punches its program between Ready and its End string: the session saves it at
// once, through the upload filters, with the machine's end of block.
TEST_F(SessionOnSimulatedMachine, UploadIsSavedWhenTheEndStringComes)
{
    SimOptions o;
    o.baud = 38400;
    o.punch = true;
    o.uploadStart = "\x12";
    o.uploadReady = "%\n";
    o.punchProgram = "O2000\nN10 G01 X1 (CUT)\nM30\n";
    o.uploadEnd = "%\n";
    auto control = StartMachine(o);
    MachineConfig m = PlainMachine(38400);
    m.triggers[UploadStart] = "\x12";
    m.triggers[UploadReady] = "%\n";
    m.triggers[UploadEnd] = "%";
    m.upComments = 1;
    questions.uploadFile = dir.filePath("O2000");
    TransferSession session(questions);
    session.ComPort1.DeviceOverride = control->DevicePath();
    session.ChooseUpload(1, m);
    session.Go();
    session.Protocol1.SetAsciiEOFTimeout(5);   // after the End string, a quarter second of silence ends it
    session.Go();

    ASSERT_TRUE(PumpUntil([&] { return session.Phase() == TransferPhase::Finished; }, 20000))
        << session.StatusText().toStdString();
    EXPECT_EQ(session.StatusText(), "End-of-data received - File Saved");
    EXPECT_FALSE(session.SavePending());
    EXPECT_EQ(Read(dir.filePath("O2000.nc")), "O2000\r\nN10 G01 X1 \r\nM30\r\n%\r\n");
}

// The operator pressed punch at the machine while the port stood open: the program is received
// from its first byte (the port is not opened again, which would drop it), without a Start
// string, and what leads up to a Ready string is dropped as a Receive drops it. Also by a
// session whose received file has a unique name, as the service's sessions have.
TEST_F(SessionOnSimulatedMachine, AnUploadTheMachineBeganKeepsWhatHasAlreadyCome)
{
    struct Case {
        const char* what;
        QByteArray simReady;       // what the machine sends before its program
        QByteArray machineReady;   // what the machine's record says it sends
        const char* saved;
    } const cases[] = {
        {"no Ready string", "", "", "%\r\nO2000\r\nM30\r\n%\r\n"},
        {"a Ready string", "LEADER READY\n", "READY\n", "%\r\nO2000\r\nM30\r\n%\r\n"},
        {"a Ready string that never comes", "LEADER\n", "READY\n", "LEADER\r\n%\r\nO2000\r\nM30\r\n%\r\n"},
    };
    for (const auto& [c, tempNumber] : {std::pair{cases[0], 1u}, std::pair{cases[1], 1u}, std::pair{cases[2], 1u},
                                        std::pair{cases[0], 0u}}) {
        SCOPED_TRACE(std::string(c.what) + (tempNumber == 0 ? ", unique file" : ""));
        SimOptions o;
        o.baud = 38400;
        o.punch = true;
        o.punchOnKey = true;
        o.uploadReady = c.simReady;
        o.punchProgram = "%\nO2000\nM30\n";
        o.uploadEnd = "%\n";
        auto control = StartMachine(o);
        MachineConfig m = PlainMachine(38400);
        m.triggers[UploadStart] = "\x12";
        m.triggers[UploadReady] = c.machineReady;
        m.triggers[UploadEnd] = "%";
        questions.uploadFile = dir.filePath("O2000.nc");
        QFile::remove(questions.uploadFile);
        TransferSession session(questions, SessionOptions{tempNumber});
        session.ComPort1.DeviceOverride = control->DevicePath();
        session.Protocol1.SetAsciiEOFTimeout(5);
        ASSERT_TRUE(session.OpenPortWithSettings(m));
        control->Sim().PressPunch();
        ASSERT_TRUE(PumpUntil([&] { return session.ComPort1.CharReady(); }));

        ASSERT_TRUE(session.ReceiveFromMachine(1, m));

        ASSERT_TRUE(PumpUntil([&] { return session.Phase() == TransferPhase::Finished; }, 20000))
            << session.StatusText().toStdString();
        EXPECT_EQ(Read(questions.uploadFile), c.saved);
        EXPECT_EQ(control->Sim().Report().bytesReceived, 0u);   // no Start string
    }
}

// Nothing is received on a port that is not open: opening it would find nothing of what came.
TEST_F(SessionOnSimulatedMachine, AnUploadTheMachineBeganNeedsThePortOpen)
{
    questions.uploadFile = dir.filePath("O2000.nc");
    TransferSession session(questions);
    MachineConfig xmodem = PlainMachine(38400);
    xmodem.SetProtocol(TransferProtocol::XmodemCrc);
    EXPECT_FALSE(session.ReceiveFromMachine(1, PlainMachine(38400)));
    EXPECT_FALSE(session.ReceiveFromMachine(1, xmodem));
    EXPECT_EQ(session.Phase(), TransferPhase::Idle);
}

// The adapter pulled out part-way: the send ends at once, with the reason, and nothing is left open.
TEST_F(SessionOnSimulatedMachine, ALineLostMidProgramEndsTheTransferAndSaysWhy)
{
    SimOptions o = DripFedControl(38400);
    o.dropAfter = 2000;
    auto control = StartMachine(o);
    questions.downloadFile = Write("part.nc", Program(300));
    TransferSession session(questions);
    session.ComPort1.DeviceOverride = control->DevicePath();
    session.ChooseDownload(1, DripFedMachine(38400));
    session.Go();

    session.Go();   // returns when the line has gone

    EXPECT_EQ(session.StatusText(), "Port closed: the line to the machine tool was lost");
    EXPECT_EQ(session.Alarm(), TransferAlarm::LineLost);
    EXPECT_FALSE(session.ComPort1.Open());
    EXPECT_FALSE(session.flags.sendActive);
    EXPECT_FALSE(session.Running());
    EXPECT_TRUE(control->Sim().Report().dropped);
    // The machine and the program stay chosen: a retry is one Connect.
    EXPECT_EQ(session.Phase(), TransferPhase::Chosen);
    EXPECT_EQ(session.MachineName(), QString::fromLatin1(DripFedMachine(38400).name));
    EXPECT_EQ(session.File(), questions.downloadFile);
    EXPECT_EQ(session.Commands().go, GoAction::Connect);
    EXPECT_TRUE(session.Commands().goEnabled);
    // A new choice puts the alarm away.
    session.ChooseDownload(1, DripFedMachine(38400));
    EXPECT_EQ(session.Alarm(), TransferAlarm::None);
}

// One line held by its control's Xoff for two seconds must not hold the other: both programs
// arrive whole, and the free line is kept as busy as when it runs alone.
TEST_F(SessionOnSimulatedMachine, TwoSessionsOnTwoThreadsDoNotHoldEachOther)
{
    const QString heldProgram = Write("held.nc", Program(7));   // some 180 characters
    const QString freeProgram = Write("free.nc", Program(60));

    // The free line alone first: its usual figure on this machine, now.
    double usual = 0;
    {
        auto control = StartMachine(DripFedControl(19200));
        ServedDownload alone{DripFedMachine(19200), freeProgram, control->DevicePath()};
        QThread* thread = alone.Start();
        ASSERT_TRUE(PumpUntil([&] { return thread->isFinished(); }, 60000));
        delete thread;
        control->Finish();
        ASSERT_EQ(alone.phase, TransferPhase::Finished) << alone.status.toStdString();
        usual = control->Sim().Report().utilisation;
    }

    // The held control works its buffer off at 32 characters a second: from its Xoff at 128 to
    // its Xon at 64 the line stands still for two seconds, and the rest of the program fits.
    SimOptions heldOptions = DripFedControl(9600);
    heldOptions.highWater = 128;
    heldOptions.lowWater = 64;
    heldOptions.drainCps = 32;
    auto heldControl = StartMachine(heldOptions);
    auto freeControl = StartMachine(DripFedControl(19200));
    ServedDownload heldLine{DripFedMachine(9600), heldProgram, heldControl->DevicePath()};
    ServedDownload freeLine{DripFedMachine(19200), freeProgram, freeControl->DevicePath()};
    QThread* heldThread = heldLine.Start();
    QThread* freeThread = freeLine.Start();
    ASSERT_TRUE(PumpUntil([&] { return heldThread->isFinished() && freeThread->isFinished(); }, 120000));
    delete heldThread;
    delete freeThread;
    heldControl->Finish();
    freeControl->Finish();

    for (const ServedDownload* served : {&heldLine, &freeLine}) {
        EXPECT_EQ(served->phase, TransferPhase::Finished) << served->status.toStdString();
        EXPECT_EQ(served->status, "Machine tool indicates completion");
    }
    EXPECT_EQ(heldControl->Sim().Received(), heldLine.prepared);
    EXPECT_EQ(freeControl->Sim().Received(), freeLine.prepared);
    const sim::SimReport heldReport = heldControl->Sim().Report();
    const sim::SimReport freeReport = freeControl->Sim().Report();
    EXPECT_GE(heldReport.xoffs, 1);
    EXPECT_EQ(freeReport.xoffs, 0);
    // The free line's use beside the held line is the one it has alone. A busy computer may pace a
    // line a little worse from one run to the next; a line that waited out the other's two
    // seconds would fall to a third of it.
    EXPECT_GE(freeReport.utilisation, 0.6 * usual)
        << "alone " << usual << ", beside the held line " << freeReport.utilisation;
}

} // namespace
} // namespace tessel::test
