// The main window's state around a running transfer, over a real pseudo-terminal: the Download
// and Upload menus are locked while it runs, a line lost under a protocol transfer is reported
// as lost, a prepared file that reads short is reported as unreadable, and closing the window
// asks first or keeps what was received.

#include "TransferE2E.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace tessel::test {
namespace {

using sim::SimOptions;

// The operator goes for Communicate > Download > the first machine with the mouse and the
// keyboard, as during a send would stop it. Returns whether the machine's item was reached.
bool TryDownloadChoice(MainWindow& form)
{
    QMenuBar* bar = form.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form.mnuCommunicate->menuAction()).center());
    if (!form.mnuCommunicate->isVisible())
        return false;
    QTest::keyClick(form.mnuCommunicate, Qt::Key_D);
    const bool reached = form.mnuCommDownload->isVisible();
    if (reached)
        QTest::keyClick(form.mnuCommDownload, Qt::Key_Return);
    for (QMenu* menu : {form.mnuCommDownload, form.mnuCommunicate}) {
        if (menu->isVisible())
            QTest::keyClick(menu, Qt::Key_Escape);
    }
    return reached;
}

// A choice from the Download menu during a send would stop the send, and the Reset that ends
// it would then wipe the new choice: the menus are locked until the transfer has ended.
TEST_F(TransferE2E, DownloadAndUploadMenusAreLockedWhileATransferRuns)
{
    SimOptions o;
    o.baud = 9600;
    o.xonXoff = true;
    StartSim(o);
    MachineConfig m = Machine(9600);
    m.handshake = 1;   // the own send loop
    StartForm(m);
    const QString program = Write("part.nc", Program(100));   // a few seconds on the line
    ChooseDownload(program);
    PressGo();
    const QByteArray prepared = Prepared();

    bool lockedWhileSending = false;
    bool reachedWhileSending = true;
    After(300, [&] {
        lockedWhileSending = !form->mnuCommDownload->menuAction()->isEnabled()
                             && !form->mnuCommUpload->menuAction()->isEnabled();
        dialogs.answers.push_back(Write("other.nc", "N10\n"));
        reachedWhileSending = TryDownloadChoice(*form);
    });
    PressGo();   // the own loop runs to its end inside the press
    EXPECT_TRUE(lockedWhileSending);
    EXPECT_FALSE(reachedWhileSending);
    EXPECT_EQ(Status(), "Download complete");
    EXPECT_TRUE(WaitFor([&] { return sim->Received() == prepared; }));   // the last bytes on the wire
    EXPECT_EQ(form->lblFilename->text(), program);

    // Once it has ended, a choice is made and stays.
    EXPECT_TRUE(form->mnuCommDownload->menuAction()->isEnabled());
    EXPECT_TRUE(form->mnuCommUpload->menuAction()->isEnabled());
    EXPECT_TRUE(TryDownloadChoice(*form));
    EXPECT_EQ(form->lblFilename->text(), dir.filePath("other.nc"));
    EXPECT_EQ(Status(), "Ready");
    EXPECT_EQ(form->cmdGo->text(), "Co&nnect");
    EXPECT_TRUE(form->cmdGo->isEnabled());
}

// An unplugged adapter under the ASCII protocol or XMODEM, either way: the operator reads that
// the line was lost, not that the transfer was cancelled, and the next step is Connect.
TEST_F(TransferE2E, LineLostUnderAProtocolTransferIsReported)
{
    struct Case {
        const char* name;
        int protocol;      // 0 ASCII, 2 XMODEM CRC
        bool download;
    };
    const Case cases[] = {
        {"ASCII download", 0, true},
        {"XMODEM download", 2, true},
        {"ASCII upload", 0, false},
        {"XMODEM upload", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        StartBareLine();
        MachineConfig m = Machine(9600);
        m.protocol = static_cast<int16_t>(c.protocol);
        StartForm(m);
        form->session->Protocol1.SetAsciiEOFTimeout(10000);   // the silence does not end the upload
        if (c.download)
            ChooseDownload(Write("part.nc", Program(200)));
        else
            ChooseUpload(dir.filePath("up.nc"));
        PressGo();
        ASSERT_TRUE(form->session->ComPort1.Open());
        // The upload waits for the machine's first byte before its receive starts.
        if (!c.download && c.protocol == 0)
            After(100, [&] { bareLine->Write("%\nN10 G01 X1\n"); });
        PressGo();
        ASSERT_TRUE(WaitFor([&] { return form->session->Protocol1.InProgress(); }));
        ASSERT_TRUE(form->session->Running());
        bareLine->Close();   // the adapter is pulled
        ASSERT_TRUE(WaitFor([&] { return !form->session->Running(); })) << Status().toStdString();
        EXPECT_EQ(Status(), "Port closed: the line to the machine tool was lost");
        EXPECT_FALSE(form->session->ComPort1.Open());
        EXPECT_EQ(form->cmdGo->text(), "Co&nnect");
        EXPECT_FALSE(form->session->SavePending());
        // In red where the lamps are, and the choice kept for the retry.
        EXPECT_TRUE(form->lblAlarm->isVisible());
        EXPECT_EQ(form->lblAlarm->text(), "LINE LOST");
        EXPECT_EQ(form->lblMachine->text(), QString::fromLatin1(m.name));
        EXPECT_FALSE(form->lblFilename->text().isEmpty());
        EXPECT_TRUE(form->cmdGo->isEnabled());
    }
}

// The operator at the machine sees no status line: a failed transfer shows in red over the
// lamps, stays there while other texts come and go, and goes with the next choice. Machine and
// file stay chosen, so a retry is one press.
TEST_F(TransferE2E, AFailedTransferShowsInRedOverTheLampsUntilTheNextChoice)
{
    StartBareLine();
    MachineConfig m = Machine(115200);
    m.protocol = 2;   // XMODEM CRC
    StartForm(m);
    const QString program = Write("part.nc", Program(200));
    ChooseDownload(program);
    EXPECT_FALSE(form->lblAlarm->isVisible());
    PressGo();
    ASSERT_EQ(form->cmdGo->text(), "&Transmit");
    // A receiver that asks for CRC blocks and refuses every one of them. Like a real one it
    // asks again until the sender starts: a 'C' that came before Transmit is not the sender's.
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        bool started = false;
        while (!stop) {
            if (!started)
                bareLine->Write("C");
            // One refusal per block: the block is what arrives until the line is quiet.
            const QByteArray block = started ? bareLine->ReadUntilQuiet(50) : bareLine->Read(500, 1);
            if (block.isEmpty())
                continue;
            if (!started) {
                started = true;
                (void)bareLine->ReadUntilQuiet(50);
            }
            bareLine->Write("\x15");
        }
    });
    PressGo();
    const bool ended = WaitFor([&] { return !form->session->Running(); });
    stop = true;
    receiver.join();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(Status().startsWith("Download stopped ")) << Status().toStdString();
    EXPECT_TRUE(form->lblAlarm->isVisible());
    EXPECT_EQ(form->lblAlarm->text(), "TRANSFER FAILED");
    EXPECT_EQ(form->lblAlarm->toolTip(), Status());
    EXPECT_TRUE(form->panelLights->rect().contains(form->lblAlarm->geometry()));
    EXPECT_EQ(form->lblAlarm->palette().color(QPalette::Window), QColor(200, 0, 0));
    EXPECT_EQ(form->lblMachine->text(), QString::fromLatin1(m.name));
    EXPECT_EQ(form->lblFilename->text(), program);
    EXPECT_TRUE(form->cmdGo->isEnabled());

    // Other texts on the status line leave it; the next choice takes it away.
    form->session->ComPort1TriggerLineError(LineErrorBit::Framing);
    EXPECT_EQ(Status(), "Line error");
    EXPECT_TRUE(form->lblAlarm->isVisible());
    ChooseDownload(program);
    EXPECT_FALSE(form->lblAlarm->isVisible());
}

// The prepared file gives fewer bytes than its size says (here a system file whose size is a
// page): that is a file that cannot be read, with the reason, and nothing goes out.
TEST_F(TransferE2E, PreparedFileThatReadsShortIsReportedUnreadable)
{
    const QString shortFile = QStringLiteral("/sys/devices/system/cpu/online");
    QFile probe(shortFile);
    if (!probe.open(QIODevice::ReadOnly) || probe.readAll().size() >= probe.size())
        GTEST_SKIP() << "no system file that reads short here";
    probe.close();
    SimOptions o;
    o.baud = 38400;
    o.xonXoff = true;
    StartSim(o);
    MachineConfig m = Machine(38400);
    m.handshake = 1;   // the own send loop reads the prepared file
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(5)));
    PressGo();
    ASSERT_EQ(form->cmdGo->text(), "&Transmit");
    ASSERT_TRUE(QFile::remove(form->session->preparedPath));
    ASSERT_TRUE(QFile::link(shortFile, form->session->preparedPath));
    PressGo();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    const QString text = dialogs.Messages().first();
    EXPECT_TRUE(text.startsWith("Unable to read file " + form->session->preparedPath + " (")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" of 4096 bytes read)")) << text.toStdString();
    EXPECT_EQ(sim->Received(), QByteArray());
    EXPECT_FALSE(form->session->Running());
}

// Closing the window while a download waits on the machine: the operator is asked, No leaves
// everything running, Yes ends the transfer and quits.
TEST_F(TransferE2E, ClosingDuringATransferAsksFirst)
{
    StartBareLine();   // nobody answers Ready
    MachineConfig m = Machine(38400);
    m.SetHandshake(FlowControl::XonXoff);
    m.triggers[DownloadStart] = "\x12";
    m.triggers[DownloadReady] = "READY";
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(5)));
    PressGo();
    dialogs.confirmations = {false, true};
    bool openAfterNo = false;
    bool runningAfterNo = false;
    const auto questions = [&] {
        return std::count_if(dialogs.calls.begin(), dialogs.calls.end(),
                             [](const DialogsRecorder::Call& call) { return call.kind == DialogsRecorder::Kind::Ask; });
    };
    // Once the first question is on the screen (its answer comes with the next events), the
    // operator closes again.
    std::function<void()> closeAgain = [&] {
        if (questions() == 0) {
            After(20, closeAgain);
            return;
        }
        After(100, [&] {
            openAfterNo = !form->Closed();
            runningAfterNo = form->session->Running();
            form->close();
        });
    };
    After(200, [&] {
        form->close();
        closeAgain();
    });
    // Should the quit never come, Reset ends the wait and the test fails instead of hanging.
    After(20000, [&] {
        if (!form->Closed())
            form->cmdResetClick();
    });

    PressGo();   // waits for Ready until the quit ends the wait

    EXPECT_TRUE(openAfterNo);
    EXPECT_TRUE(runningAfterNo);
    EXPECT_TRUE(form->Closed());
    EXPECT_FALSE(form->session->ComPort1.Open());
    QStringList asked;
    for (const DialogsRecorder::Call& call : dialogs.calls) {
        if (call.kind == DialogsRecorder::Kind::Ask)
            asked << call.text + " " + call.answer;
    }
    EXPECT_EQ(asked, (QStringList{"A download to Mill is running. Stop it and quit? no",
                                  "A download to Mill is running. Stop it and quit? yes"}));
}

// A received program that waits for Stop is saved when the window closes; nothing is asked.
TEST_F(TransferE2E, ClosingSavesAReceivedProgramThatWaitsForStop)
{
    StartSim(PunchingSim("N10 G01 X1\nM30\n", ""));
    StartForm(UploadMachine({}));
    const QString target = dir.filePath("up.nc");
    ChooseUpload(target);
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return form->session->SavePending(); })) << Status().toStdString();

    form->close();

    EXPECT_TRUE(form->Closed());
    EXPECT_EQ(Read(target), "N10 G01 X1\r\nM30\r\n");
    for (const DialogsRecorder::Call& call : dialogs.calls)
        EXPECT_NE(call.kind, DialogsRecorder::Kind::Ask) << call.text.toStdString();
}

} // namespace
} // namespace tessel::test
