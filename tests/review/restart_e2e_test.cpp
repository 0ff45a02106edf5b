// A restarted download end to end: block 120 and a two-line prefix set in the review window,
// Transmit to the simulated machine, then Remove Prefix and Transmit again. What the machine
// receives is checked byte for byte against what the restart means, built here on its own.

#include "TransferE2E.h"

#include "tessel/review/Latin1TextEdit.h"
#include "tessel/review/ProgramView.h"
#include "tessel/review/ReviewWindow.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace tessel::test {
namespace {

TEST_F(TransferE2E, RestartAtBlock120BehindAPrefixThenWithoutIt)
{
    // The machine's handshake strings mark where each download begins and ends.
    sim::SimOptions o;
    o.baud = 115200;
    o.downloadStart = "\x12";
    o.downloadReady = "READY";
    o.downloadStop = "\x14";
    o.downloadEnd = "END";
    StartSim(o);
    MachineConfig m = Machine(115200);
    m.triggers = {"\x12", "READY", "\x14", "END", {}, {}, {}, {}};
    m.handshake = 1;        // Xon/Xoff: the program's own send loop
    m.eob = 1;              // the machine ends its blocks with CR alone
    m.downComments = 1;     // comments are filtered out of the download
    m.punchLeader = 1;
    m.punchTrailer = 1;
    m.leaderFeet = 1;
    StartForm(m);

    // Comment lines ahead of line 120 are dropped from the download but still count: the
    // restart begins with the line the operator chose.
    QByteArray program = Program(300);
    QList<QByteArray> lines = program.split('\n');
    lines[40] = "(ROUGHING)";
    lines[99] = "(FINISHING)";
    program = lines.join('\n');
    const QString file = Write("part.nc", program);
    ChooseDownload(file);
    PressGo();
    ASSERT_EQ(form->cmdGo->text(), "&Transmit");

    QByteArray chosenLine;
    EXPECT_TRUE(DriveReview(form->mnuFileReview, [&](ReviewWindow& review) {
        review.txtReview->setFocus();
        QTest::keyClick(review.txtReview, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < 120; ++i)
            QTest::keyClick(review.txtReview, Qt::Key_Down);
        QTest::mouseClick(review.cmdSetBlock, Qt::LeftButton);
        chosenLine = review.txtReview->SelectedBytes();
        QTest::mouseClick(review.cmdAddPrefix, Qt::LeftButton);
        QTest::keyClicks(review.txtPrefix, "G28 U0 W0");
        QTest::keyClick(review.txtPrefix, Qt::Key_Return);
        QTest::keyClicks(review.txtPrefix, "T0101 M08");
        QTest::mouseClick(review.cmdAccept, Qt::LeftButton);
    }));
    EXPECT_EQ(chosenLine, lines[119]);
    EXPECT_EQ(form->lblOperation->text(), "Download with prefix and starting at block: 120");

    const QByteArray tape(120, '\0');
    const QByteArray withPrefix = tape + "G28 U0 W0\rT0101 M08\r" + LinesFrom(program, 120, "\r") + tape;
    PressGo();   // prepares again for the new restart, then sends
    EXPECT_EQ(Status(), "Machine tool indicates completion");
    EXPECT_EQ(sim->Received(), withPrefix);
    EXPECT_FALSE(form->session->restartChanged);

    EXPECT_TRUE(DriveReview(form->mnuFileReview,
                            [&](ReviewWindow& review) { QTest::mouseClick(review.cmdRemove, Qt::LeftButton); }));
    EXPECT_EQ(form->lblOperation->text(), "Download starting at block: 120");
    ASSERT_TRUE(form->cmdGo->isEnabled());
    PressGo();
    EXPECT_EQ(Status(), "Machine tool indicates completion");
    EXPECT_EQ(sim->Report().downloads, 2);
    EXPECT_EQ(sim->Received(), tape + LinesFrom(program, 120, "\r") + tape);
}

TEST_F(TransferE2E, ReviewIsShutWhileATransferRuns)
{
    sim::SimOptions o;
    o.baud = 115200;
    o.downloadStart = "\x12";
    o.downloadReady = "READY";
    StartSim(o);
    MachineConfig m = Machine(115200);
    m.handshake = 1;
    m.triggers[DownloadStart] = "\x12";
    m.triggers[DownloadReady] = "READY";
    m.blockDelay = 100;
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(20)));
    PressGo();
    bool enabledWhileSending = true;
    After(300, [&] { enabledWhileSending = form->mnuFileReview->isEnabled(); });
    PressGo();
    EXPECT_EQ(Status(), "Download complete");
    EXPECT_FALSE(enabledWhileSending);
    EXPECT_TRUE(form->mnuFileReview->isEnabled());
}

} // namespace
} // namespace tessel::test
