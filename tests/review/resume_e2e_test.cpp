// Resume end to end: a download to the simulated machine loses its line part-way (or is reset
// in a feed hold); File > Resume... opens the review window at the block of the last character
// that left the PC, two blocks back; Suggest Prefix, Accept Prefix, and Transmit once the
// machine is back. What the machine receives the second time is checked byte for byte against
// the accepted prefix and the rest of the program from the chosen block.

#include "TransferE2E.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/review/Latin1TextEdit.h"
#include "tessel/review/PrefixSuggestion.h"
#include "tessel/review/RestartBar.h"
#include "tessel/review/RestartTexts.h"
#include "tessel/review/ReviewWindow.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace tessel::test {
namespace {

// A mill program of some ten thousand characters: tool 1 for its first lines, then tool 2
// for the long rest, where 5,000 characters end.
QByteArray ResumeProgram()
{
    QByteArray p = "%\nO2000 (RESUME)\n";
    int n = 0;
    auto block = [&](const QByteArray& words) { p += "N" + QByteArray::number(n += 10) + " " + words + "\n"; };
    block("G21");
    block("G17 G90 G54");
    block("T1 M06");
    block("S1500 M03");
    block("G43 H1 Z25.");
    block("M08");
    for (int i = 0; i < 60; ++i)
        block("G01 X" + QByteArray::number(i) + ".5 Y-" + QByteArray::number(i % 7) + ".25 F400.");
    block("T2 M06");
    block("S2500 M03");
    block("G43 H2 Z25.");
    block("G01 Z-1. F120.");
    for (int i = 0; i < 400; ++i)
        block("X" + QByteArray::number(i * 3 % 500) + ".125 Y" + QByteArray::number(i % 40) + ".5");
    block("M09");
    block("M30");
    return p + "%\n";
}

// The line (from 1) of `program` that holds the last of `chars` characters of its download,
// every line ended by CR LF.
int LineOfCharacter(const QByteArray& program, qint64 chars)
{
    qint64 end = 0;
    int line = 0;
    for (const QByteArray& text : program.split('\n')) {
        ++line;
        end += text.size() + 2;
        if (end >= chars)
            return line;
    }
    return line;
}

class ResumeE2E : public TransferE2E {
protected:
    // The characters the last transfer sent, as its history row has them.
    qint64 CharsOfLastTransfer()
    {
        EXPECT_TRUE(form->history->Flush(10000));
        HistoryConnection connection;
        EXPECT_TRUE(connection.Open(form->history->Path(), HistoryConnection::Access::ReadOnly).ok);
        const std::vector<HistoryRow> rows = ReadHistoryRows(connection.Database());
        return rows.empty() ? -1 : rows.front().chars.value_or(-1);
    }

    // File > Resume..., the review window driven by `drive`, then closed.
    bool Resume(const std::function<void(ReviewWindow&)>& drive) { return DriveReview(form->mnuFileResume, drive); }

    static MachineConfig DripFedMill()
    {
        MachineConfig m = Machine(115200);
        m.handshake = 1;   // Xon/Xoff: the program's own send loop
        m.eob = 0;         // CR LF
        return m;
    }
};

TEST_F(ResumeE2E, ALostLineThenResumeSuggestPrefixAcceptAndTransmit)
{
    sim::SimOptions o;
    o.baud = 115200;
    o.dropAfter = 5000;   // the adapter pulled out part-way
    StartSim(o);
    StartForm(DripFedMill());
    const QByteArray program = ResumeProgram();
    ASSERT_GT(program.size(), 9000);
    const QString file = Write("O2000.nc", program);
    ChooseDownload(file);
    EXPECT_FALSE(form->mnuFileResume->isEnabled());
    PressGo();
    PressGo();
    ASSERT_EQ(Status(), "Port closed: the line to the machine tool was lost");
    ASSERT_TRUE(form->mnuFileResume->isEnabled());
    const QByteArray firstReceived = sim->Received();
    ASSERT_EQ(firstReceived.size(), 5000);
    const qint64 chars = CharsOfLastTransfer();
    ASSERT_GE(chars, firstReceived.size());   // what left the PC: some of it never arrived

    // The machine back on its line.
    simLine->Finish();
    o.dropAfter = -1;
    StartSim(o);

    int chosenBlock = 0;
    QString accepted;
    ASSERT_TRUE(Resume([&](ReviewWindow& review) {
        chosenBlock = review.BlockNumber();
        QTest::mouseClick(review.restartBar->cmdSuggestPrefix, Qt::LeftButton);
        accepted = review.txtPrefix->toPlainText();
        QTest::mouseClick(review.cmdAccept, Qt::LeftButton);
    }));
    EXPECT_EQ(chosenBlock, LineOfCharacter(program, chars) - 2);
    EXPECT_EQ(accepted, QStringLiteral("G21\nG17 G40 G80 G90 G54\nT2 M06\nS2500 M03\nG43 H2\nM08\n%1\nG01 F120.\n")
                            .arg(QLatin1String(kSafeMoveComment)));
    EXPECT_EQ(form->lblOperation->text(), "Download with prefix and starting at block: " + QString::number(chosenBlock));

    PressGo();   // Connect
    ASSERT_EQ(form->cmdGo->text(), "&Transmit");
    PressGo();
    ASSERT_EQ(Status(), "Download complete");
    // Complete once it has all left the PC; the machine has it a moment later.
    const QByteArray expected = PrefixFromEditorText(accepted) + LinesFrom(program, chosenBlock, "\r\n");
    ASSERT_TRUE(WaitFor([&] { return sim->Received().size() >= expected.size(); }));
    EXPECT_EQ(sim->Received(), expected);
    EXPECT_FALSE(form->mnuFileResume->isEnabled());   // that one went out whole
}

TEST_F(ResumeE2E, ResetInAFeedHoldThenResumeChoosesTheDownloadAgain)
{
    sim::SimOptions o;
    o.baud = 115200;
    o.xonXoff = true;
    o.holdAfter = 4000;   // the control holds the line with Xoff, as a feed hold does
    StartSim(o);
    StartForm(DripFedMill());
    const QByteArray program = ResumeProgram();
    const QString file = Write("O2000.nc", program);
    ChooseDownload(file);
    PressGo();
    // Reset while the control holds: the send waits on its Xoff, so it is still running.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sim->Holding()) {
            watch.stop();
            PressReset();
        }
    });
    watch.start();
    PressGo();
    ASSERT_EQ(Status(), "Reset");
    EXPECT_TRUE(form->lblFilename->text().isEmpty());   // Reset cleared the choice
    ASSERT_TRUE(form->mnuFileResume->isEnabled());
    const qint64 chars = CharsOfLastTransfer();
    ASSERT_GE(chars, 4000);

    int chosenBlock = 0;
    ASSERT_TRUE(Resume([&](ReviewWindow& review) { chosenBlock = review.BlockNumber(); }));
    EXPECT_EQ(chosenBlock, LineOfCharacter(program, chars) - 2);
    EXPECT_EQ(form->lblFilename->text(), file);
    EXPECT_EQ(form->lblMachine->text(), "Mill");
    EXPECT_EQ(form->lblOperation->text(), "Download starting at block: " + QString::number(chosenBlock));
    EXPECT_TRUE(form->cmdGo->isEnabled());
}

} // namespace
} // namespace tessel::test
