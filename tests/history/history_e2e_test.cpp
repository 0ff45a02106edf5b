// The transfer history as the main window writes it, over a real pseudo-terminal against the
// simulated machine: one row per transfer with its figures and digest, each way a transfer
// ends, the line about the last transfer, a history that cannot be used, a row left open by a
// killed Tessel, and the Transfer History window opened from the File menu.

#include "../transfer_e2e/TransferE2E.h"

#include "tessel/history/FileDigest.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/historyview/TransferHistoryWindow.h"
#include "tessel/platform/serial/PortMap.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QSqlQuery>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace tessel::test {
namespace {

using sim::SimOptions;

constexpr int kWaitMs = 20000;

SimOptions Sim(int baud)
{
    SimOptions o;
    o.baud = baud;
    return o;
}

class HistoryE2E : public TransferE2E {
protected:
    QString HistoryFile() const { return dir.filePath(QStringLiteral("history.sqlite")); }

    // The rows once everything the window asked for is written.
    std::vector<HistoryRow> Rows()
    {
        EXPECT_TRUE(form->history->Flush(kWaitMs));
        HistoryConnection look;
        EXPECT_TRUE(look.Open(HistoryFile()).ok);
        return ReadHistoryRows(look.Database());
    }

    QString Summary() const
    {
        return form->lblLastTransfer && form->lblLastTransfer->isVisible() ? form->lblLastTransfer->text() : QString();
    }
};

TEST_F(HistoryE2E, ADownloadLeavesOneCompleteRowWithItsFiguresAndDigest)
{
    struct Case {
        const char* name;
        int16_t handshake;
        const char* handshakeName;
    };
    const Case cases[] = {
        {"ASCII protocol", 0, "None"},
        {"own send loop under Xon/Xoff", 1, "Xon/Xoff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartSim(Sim(115200));
        MachineConfig m = Machine(115200);
        m.handshake = c.handshake;
        StartForm(m);
        const QString program = Write("O1001.nc", Program(150));
        ChooseDownload(program);
        PressGo();
        const QByteArray prepared = Prepared();
        PressGo();
        ASSERT_TRUE(WaitFor([&] { return Status() == "Download complete"; }, kWaitMs)) << Status().toStdString();
        ASSERT_TRUE(WaitFor([&] { return sim->Received().size() == prepared.size(); }, kWaitMs));

        const std::vector<HistoryRow> rows = Rows();
        ASSERT_EQ(rows.size(), 1u);
        const HistoryRow& row = rows[0];
        EXPECT_EQ(row.outcome, QStringLiteral("complete"));
        EXPECT_EQ(row.statusText, QStringLiteral("Download complete"));
        EXPECT_EQ(row.machine, QStringLiteral("Mill"));
        EXPECT_EQ(row.comNumber, 1);
        EXPECT_EQ(row.device, PortDevice(dir.filePath("tessel.ports"), 1));
        EXPECT_EQ(row.direction, QStringLiteral("download"));
        EXPECT_EQ(row.startedBy, QStringLiteral("window"));
        EXPECT_EQ(row.protocol, QStringLiteral("ASCII"));
        EXPECT_EQ(row.handshake, QString::fromLatin1(c.handshakeName));
        EXPECT_EQ(row.filePath, program);
        EXPECT_EQ(row.fileSize, Program(150).size());
        EXPECT_EQ(row.sha256, DigestFile(program)->sha256);
        EXPECT_EQ(row.restartBlock, 0);
        EXPECT_FALSE(row.prefixSent);
        EXPECT_EQ(row.chars, prepared.size());
        ASSERT_TRUE(row.durationMs);
        EXPECT_EQ(row.charsPerSecond, row.chars.value() * 1000 / std::max<qint64>(1, *row.durationMs));
        EXPECT_TRUE(row.endedUtc.isValid());
        EXPECT_LE(row.startedUtc, row.endedUtc);
        // A pseudo-terminal's driver counts no line errors: not counted is not none.
        EXPECT_FALSE(row.parityErrors.has_value());
        EXPECT_FALSE(row.framingErrors.has_value());
        EXPECT_FALSE(row.overrunErrors.has_value());

        // The window keeps the line about it, and the status line its own text.
        EXPECT_TRUE(Summary().startsWith(QStringLiteral("Last transfer: Download, Mill: Complete, %1 characters in 00:00:")
                                             .arg(prepared.size()))) << Summary().toStdString();
        EXPECT_FALSE(form->progress->isVisible());
        // Until the next choice.
        ChooseDownload(program);
        EXPECT_TRUE(Summary().isEmpty());
        EXPECT_TRUE(form->progress->isVisible());
        TearDown();
        ASSERT_TRUE(QFile::remove(HistoryFile()));
    }
}

TEST_F(HistoryE2E, AnUploadLeavesOneSavedRowWithTheDigestOfTheSavedFile)
{
    StartSim(PunchingSim("N10 G01 X1\nN20 G01 Y2\nM30\n", "%\n"));
    StartForm(UploadMachine("%"));
    const QString target = dir.filePath("up.nc");
    ChooseUpload(target);
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return Status() == "End-of-data received - File Saved"; }, kWaitMs))
        << Status().toStdString();

    const std::vector<HistoryRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const HistoryRow& row = rows[0];
    EXPECT_EQ(row.outcome, QStringLiteral("saved"));
    EXPECT_EQ(row.direction, QStringLiteral("upload"));
    EXPECT_EQ(row.filePath, target);
    EXPECT_EQ(row.fileSize, QFileInfo(target).size());
    EXPECT_EQ(row.sha256, DigestFile(target)->sha256);
    EXPECT_EQ(row.chars, form->panCharsTransferred->text().toLongLong());
    EXPECT_GT(row.chars.value_or(0), 0);
    EXPECT_EQ(row.statusText, QStringLiteral("End-of-data received - File Saved"));
    EXPECT_TRUE(Summary().startsWith(QStringLiteral("Last transfer: Upload, Mill: Saved, "))) << Summary().toStdString();
}

TEST_F(HistoryE2E, EachWayATransferEndsGivesItsOutcome)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* outcome;
        const char* status;
    };
    const Case cases[] = {
        {"Reset while the machine is not ready", [&] {
             StartSim(Sim(38400));
             MachineConfig m = Machine(38400);
             m.triggers[DownloadReady] = "READY";   // the machine never says it
             StartForm(m);
             ChooseDownload(Write("part.nc", Program(20)));
             PressGo();
             After(300, [&] { PressReset(); });
             PressGo();
         }, "reset", "Reset"},
        {"Stop during the own send loop", [&] {
             StartSim(Sim(9600));
             MachineConfig m = Machine(9600);
             m.handshake = 1;
             StartForm(m);
             ChooseDownload(Write("part.nc", Program(300)));
             PressGo();
             After(400, [&] { PressStop(); });
             PressGo();
         }, "cancelled", "Download cancelled"},
        {"the line lost under the send", [&] {
             SimOptions o = Sim(38400);
             o.dropAfter = 2000;
             StartSim(o);
             MachineConfig m = Machine(38400);
             m.handshake = 1;
             StartForm(m);
             ChooseDownload(Write("part.nc", Program(300)));
             PressGo();
             PressGo();
         }, "line lost", "Port closed: the line to the machine tool was lost"},
        {"a save that failed", [&] {
             StartSim(PunchingSim("N10\n", "%\n"));
             StartForm(UploadMachine("%"));
             ChooseUpload(dir.filePath("later/up.nc"));
             PressGo();
             PressGo();
             ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }, kWaitMs));
         }, "not saved", "Sender has stopped transmitting - End of data assumed - Press Stop to save file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        ASSERT_TRUE(WaitFor([&] { return Status() == QString::fromLatin1(c.status); }, kWaitMs)) << Status().toStdString();
        const std::vector<HistoryRow> rows = Rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].outcome, QString::fromLatin1(c.outcome));
        EXPECT_EQ(rows[0].statusText, QString::fromLatin1(c.status));
        EXPECT_TRUE(rows[0].endedUtc.isValid());
        TearDown();
        ASSERT_TRUE(QFile::remove(HistoryFile()));
        dialogs.calls.clear();
    }
}

// Stop in the middle of a run of blocks: the row counts what the port handed to the line, which
// is what the machine got (less the few characters the driver still held when Stop dropped
// them), not what the send loop had queued before that run.
TEST_F(HistoryE2E, StopDuringTheOwnSendLoopCountsWhatWentOnTheLine)
{
    StartSim(Sim(9600));
    MachineConfig m = Machine(9600);
    m.handshake = 1;   // the own send loop
    StartForm(m);
    QByteArray program = "%\n";
    for (int n = 1; n <= 200; ++n)
        program += "N" + QByteArray::number(n * 10) + " G01 X" + QByteArray::number(n) + ".125 Y-42.250 Z-3.5 F1200 S3000 M08\n";
    ChooseDownload(Write("long.nc", program));
    PressGo();
    // Stop once the machine has had part of a run beyond what the loop had queued before it.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 got = sim->Received().size();
        if (got > 600 && got > form->session->sentChars + 40) {
            watch.stop();
            PressStop();
        }
    });
    watch.start();
    PressGo();   // the own loop runs inside the press until Stop
    ASSERT_EQ(Status(), "Download cancelled");
    const std::vector<HistoryRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].chars.has_value());
    const qint64 recorded = *rows[0].chars;
    // The driver holds at most a few characters under Xon/Xoff; Stop drops those.
    constexpr qint64 kHeldByTheDriver = 8;
    EXPECT_TRUE(WaitFor([&] { return sim->Received().size() + kHeldByTheDriver >= recorded; }))
        << recorded << " recorded, " << sim->Received().size() << " received";
    EXPECT_LE(sim->Received().size(), recorded);
    EXPECT_LT(recorded, program.size());
}

TEST_F(HistoryE2E, AnUploadSavedByStopLaterCountsAsSaved)
{
    StartSim(PunchingSim("N10 G01 X1\nM30", ""));
    StartForm(UploadMachine({}));
    const QString target = dir.filePath("up.nc");
    ChooseUpload(target);
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return form->session->SavePending(); }, kWaitMs)) << Status().toStdString();
    std::vector<HistoryRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("not saved"));
    EXPECT_TRUE(Summary().contains(QStringLiteral(": Not saved, "))) << Summary().toStdString();

    PressStop();
    ASSERT_EQ(Status(), "File saved");
    rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("saved"));
    EXPECT_EQ(rows[0].statusText, QStringLiteral("File saved"));
    EXPECT_EQ(rows[0].sha256, DigestFile(target)->sha256);
    EXPECT_TRUE(Summary().contains(QStringLiteral(": Saved, "))) << Summary().toStdString();
}

TEST_F(HistoryE2E, AHistoryThatCannotBeUsedGivesOneMessageAndTransfersStillWork)
{
    struct Case {
        const char* name;
        std::function<void()> before;   // before the window starts
        std::function<void()> after;    // once it has opened the history
        const char* reason;
    };
    auto holder = std::make_unique<HistoryConnection>();
    const Case cases[] = {
        {"a corrupt file", [&] { Write("history.sqlite", QByteArray(4096, 'x')); }, [] {}, "not a database"},
        // Another program holds the file longer than the history waits (seconds): the
        // program goes out all the same, and the message waits for its end.
        {"a file another program holds", [] {},
         [&] {
             ASSERT_TRUE(form->history->Flush(kWaitMs));
             ASSERT_TRUE(holder->Open(HistoryFile()).ok);
             QSqlQuery lock(holder->Database());
             ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
         }, "database is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        StartSim(Sim(9600));
        MachineConfig m = Machine(9600);
        m.handshake = 1;
        StartForm(m);
        c.after();
        for (int round = 0; round < 2; ++round) {
            ChooseDownload(Write("part.nc", Program(60)));
            PressGo();
            const QByteArray prepared = Prepared();
            // No message box may wait for the operator while the program goes out.
            const qsizetype atGo = dialogs.Messages().size();
            PressGo();   // the own loop sends inside the press
            ASSERT_EQ(Status(), "Download complete");
            EXPECT_EQ(dialogs.Messages().size(), atGo);
            EXPECT_TRUE(WaitFor([&] { return sim->Received().endsWith(prepared); }, kWaitMs));
            EXPECT_TRUE(Summary().startsWith(QStringLiteral("Last transfer: Download, Mill: Complete, ")));
        }
        ASSERT_TRUE(WaitFor([&] { return !dialogs.Messages().isEmpty(); }, kWaitMs));
        WaitFor([] { return false; }, 300);
        const QStringList messages = dialogs.Messages();
        ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
        EXPECT_TRUE(messages[0].startsWith("The transfer history cannot be written; Tessel goes on without it. "
                                           + HistoryFile())) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromLatin1(c.reason))) << messages[0].toStdString();
        TearDown();
        holder = std::make_unique<HistoryConnection>();   // lets go of the file
        QFile::remove(HistoryFile());
        dialogs.calls.clear();
    }
}

TEST_F(HistoryE2E, ARowLeftOpenByAKilledTesselIsMarkedInterruptedAtTheNextStart)
{
    QProcess crashing;
    crashing.start(QStringLiteral(TESSEL_HISTORY_CHILD), {QStringLiteral("begin"), HistoryFile()});
    ASSERT_TRUE(crashing.waitForStarted(kWaitMs));
    ASSERT_TRUE(crashing.waitForReadyRead(kWaitMs));
    ASSERT_EQ(crashing.readLine().trimmed(), "ready");
    ::kill(static_cast<pid_t>(crashing.processId()), SIGKILL);
    ASSERT_TRUE(crashing.waitForFinished(kWaitMs));

    StartSim(Sim(9600));
    StartForm(Machine(9600));
    const std::vector<HistoryRow> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, QStringLiteral("interrupted"));
    EXPECT_EQ(rows[0].statusText, QStringLiteral("Tessel ended before the transfer did"));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(HistoryE2E, TheHistoryWindowFromTheFileMenuFollowsNewTransfers)
{
    StartSim(Sim(115200));
    StartForm(Machine(115200));
    const QString program = Write("O1001.nc", Program(40));
    ChooseDownload(program);
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Download complete"; }, kWaitMs));
    ASSERT_TRUE(form->history->Flush(kWaitMs));

    // File > Transfer History... by its accelerator.
    form->mnuFile->popup(form->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(WaitFor([&] { return form->mnuFile->isVisible(); }, 5000));
    QTest::keyClick(form->mnuFile, Qt::Key_H);
    ASSERT_TRUE(WaitFor([&] { return form->historyWindow && form->historyWindow->isVisible(); }, 5000));
    TransferHistoryWindow* window = form->historyWindow;
    ASSERT_TRUE(WaitFor([&] { return window->lblCount->text() == "Transfers: 1"; }, kWaitMs))
        << window->lblCount->text().toStdString();
    EXPECT_TRUE(window->cmdExport->isEnabled());

    // A second transfer while the window is open: no export meanwhile, and its row appears.
    PressGo();   // Transmit again; the protocol sends after the press
    EXPECT_FALSE(window->cmdExport->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Status() == "Download complete" && window->lblCount->text() == "Transfers: 2"; },
                        kWaitMs)) << window->lblCount->text().toStdString();
    EXPECT_TRUE(window->cmdExport->isEnabled());
}

} // namespace
} // namespace tessel::test
