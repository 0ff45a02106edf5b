// The review window's restart assistant driven as the operator drives it: go to a sequence
// number, to the tool changes, to where the last download stopped, Suggest Prefix with what it
// cannot carry over beside it, and the row's place over the program.

#include "tessel/history/HistoryStore.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/review/Latin1TextEdit.h"
#include "tessel/review/LastStop.h"
#include "tessel/review/PrefixSuggestion.h"
#include "tessel/review/ProgramView.h"
#include "tessel/review/RestartBar.h"
#include "tessel/review/ReviewWindow.h"
#include "tests/support/DialogsRecorder.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace tessel;

namespace {

// Line 1 "%", line 2 "O1000", then a mill program: tool 1 from line 5, tool 2 from line 14,
// drilling with tool 3 from line 24; every block but the first two numbered N<10 x line>.
QByteArray MillProgram()
{
    QByteArray p = "%\nO1000\n";
    auto block = [&p](const QByteArray& words) {
        const int line = int(p.count('\n')) + 1;
        p += "N" + QByteArray::number(line * 10) + " " + words + "\n";
    };
    block("G21");
    block("G17 G90 G54");
    block("T1 M06");
    block("S1200 M03");
    block("G43 H1 Z50.");
    block("M08");
    for (int i = 0; i < 5; ++i)
        block("G01 X" + QByteArray::number(i * 10) + ". Y0 F300.");
    block("T2 M06");
    block("S3000 M04");
    block("G43 H2 Z50.");
    for (int i = 0; i < 7; ++i)
        block("G01 X" + QByteArray::number(i * 5) + ". F150.");
    block("T3 M06");
    block("G81 Z-10. R2. F80.");
    for (int i = 0; i < 5; ++i)
        block("X" + QByteArray::number(i * 8) + ".");
    block("G80");
    block("M30");
    return p + "%\n";
}

class RestartAssistantWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DialogsRecorder dialogs;
    ScopedDialogs scoped{dialogs};
    QByteArray prefix;
    bool changed = false;
    std::unique_ptr<ReviewWindow> window;

    void SetUp() override
    {
        ClearMessageTable();
        SettingsStore::UseFileForTesting(dir.filePath("window.ini"));
    }
    void TearDown() override
    {
        window.reset();
        SettingsStore::UseFileForTesting(QString());
        ClearMessageTable();
    }

    QString ProgramPath() const { return dir.filePath("O1000.nc"); }

    void Open(int startBlock = 0, const QByteArray& program = MillProgram())
    {
        QFile file(ProgramPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(program);
        file.close();
        window = std::make_unique<ReviewWindow>(ProgramPath(), startBlock, prefix, changed, false);
        ASSERT_TRUE(window->LoadProgram());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    RestartBar& Bar() const { return *window->restartBar; }
    QString BlockShown() const { return window->lblBlockNumber->text(); }
    QByteArray Selected() const { return window->txtReview->SelectedBytes(); }
    QStringList Told() const { return dialogs.Messages(); }

    void CaretToLine(int line)
    {
        window->txtReview->setFocus();
        QTest::keyClick(window->txtReview, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < line; ++i)
            QTest::keyClick(window->txtReview, Qt::Key_Down);
    }

    void GoToN(const QString& typed)
    {
        Bar().txtSequenceNumber->clear();
        QTest::keyClicks(Bar().txtSequenceNumber, typed);
        QTest::mouseClick(Bar().cmdGoToN, Qt::LeftButton);
    }

    QStringList CarryOverShown() const
    {
        QStringList texts;
        for (int i = 0; i < window->lstCarryOver->count(); ++i)
            texts << window->lstCarryOver->item(i)->text();
        return texts;
    }

    // A download of the program to the machine "Mill" that lost its line after `chars`.
    QString HistoryWithLostDownload(qint64 chars)
    {
        const QString path = dir.filePath("history.sqlite");
        HistoryStore store;
        EXPECT_TRUE(store.Open(path).ok);
        TransferStart start;
        start.started = QDateTime::currentDateTimeUtc();
        start.machine = QStringLiteral("Mill");
        start.filePath = ProgramPath();
        qint64 id = 0;
        EXPECT_TRUE(store.Begin(start, &id).ok);
        TransferEnd end;
        end.ended = start.started;
        end.chars = chars;
        end.outcome = TransferOutcome::LineLost;
        EXPECT_TRUE(store.Finish(id, end).ok);
        return path;
    }

    static MachineConfig Mill()
    {
        MachineConfig m;
        m.name = "Mill";
        return m;
    }
};

TEST_F(RestartAssistantWindowTest, GoToNFindsTheSequenceNumberTypedWithOrWithoutItsN)
{
    Open();
    GoToN("140");
    EXPECT_EQ(BlockShown(), "14");
    EXPECT_EQ(Selected(), "N140 T2 M06");
    EXPECT_EQ(window->txtReview->TopLine(), 13);
    EXPECT_TRUE(window->txtReview->hasFocus());
    GoToN("n30");
    EXPECT_EQ(BlockShown(), "3");
    // Enter in the box goes there too, and does not close the window.
    Bar().txtSequenceNumber->clear();
    QTest::keyClicks(Bar().txtSequenceNumber, "50");
    QTest::keyClick(Bar().txtSequenceNumber, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(BlockShown(), "5");
    EXPECT_TRUE(Told().isEmpty());
    // A number no block has: said so, the caret stays.
    GoToN("N45");
    EXPECT_EQ(Told(), QStringList{"No block of the program is numbered N45."});
    EXPECT_EQ(BlockShown(), "5");
    // Only a sequence number can be typed.
    Bar().txtSequenceNumber->clear();
    QTest::keyClicks(Bar().txtSequenceNumber, "X5N");
    EXPECT_EQ(Bar().txtSequenceNumber->text(), "5");
}

TEST_F(RestartAssistantWindowTest, ToolChangesOneAfterTheOtherAndBack)
{
    Open();
    QTest::mouseClick(Bar().cmdNextTool, Qt::LeftButton);
    EXPECT_EQ(Selected(), "N50 T1 M06");
    QTest::mouseClick(Bar().cmdNextTool, Qt::LeftButton);
    EXPECT_EQ(Selected(), "N140 T2 M06");
    QTest::mouseClick(Bar().cmdNextTool, Qt::LeftButton);
    EXPECT_EQ(Selected(), "N240 T3 M06");
    QTest::mouseClick(Bar().cmdNextTool, Qt::LeftButton);
    EXPECT_EQ(Told(), QStringList{"No tool change (M06) that way from block 24."});
    EXPECT_EQ(BlockShown(), "24");
    QTest::mouseClick(Bar().cmdPreviousTool, Qt::LeftButton);
    EXPECT_EQ(Selected(), "N140 T2 M06");
    CaretToLine(9);
    QTest::mouseClick(Bar().cmdPreviousTool, Qt::LeftButton);
    EXPECT_EQ(BlockShown(), "5");
}

TEST_F(RestartAssistantWindowTest, SuggestPrefixFillsTheEditorAndAcceptKeepsIt)
{
    Open();
    CaretToLine(17);
    QTest::mouseClick(Bar().cmdSuggestPrefix, Qt::LeftButton);
    // No start block was set: the caret's block became it.
    EXPECT_EQ(window->BlockNumber(), 17);
    EXPECT_EQ(window->GroupBox2->title(), "Alternate start block: 17");
    ASSERT_TRUE(window->txtPrefix->isVisible());
    EXPECT_EQ(window->txtPrefix->toPlainText(),
              QStringLiteral("G21\nG17 G40 G80 G90 G54\nT2 M06\nS3000 M04\nG43 H2\nM08\n%1\nG01 F300.\n")
                  .arg(QLatin1String(kSafeMoveComment)));
    EXPECT_TRUE(window->txtPrefix->hasFocus());
    EXPECT_EQ(window->txtReview->TopLine(), 16);
    // Nothing is kept until Accept; nothing to warn of, so the editor has the whole width.
    EXPECT_TRUE(prefix.isEmpty());
    EXPECT_FALSE(window->grpCarryOver->isVisible());
    EXPECT_EQ(window->txtPrefix->width(), window->width());

    // The operator writes the safe move in place of the comment, then accepts.
    QTextCursor cursor = window->txtPrefix->textCursor();
    cursor.movePosition(QTextCursor::Start);
    for (int i = 0; i < 6; ++i)
        cursor.movePosition(QTextCursor::Down);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    window->txtPrefix->setTextCursor(cursor);
    QTest::keyClicks(window->txtPrefix, "G00 X0 Y0");
    QTest::mouseClick(window->cmdAccept, Qt::LeftButton);
    EXPECT_EQ(prefix, "G21\r\nG17 G40 G80 G90 G54\r\nT2 M06\r\nS3000 M04\r\nG43 H2\r\nM08\r\nG00 X0 Y0\r\nG01 F300.\r\n");
    EXPECT_TRUE(changed);
}

TEST_F(RestartAssistantWindowTest, SuggestPrefixReadsUpToTheStartBlockSetAndWarnsBesideIt)
{
    Open(26);
    CaretToLine(3);   // the caret elsewhere: the start block counts
    QTest::mouseClick(Bar().cmdSuggestPrefix, Qt::LeftButton);
    EXPECT_EQ(window->BlockNumber(), 26);
    EXPECT_TRUE(window->txtPrefix->toPlainText().contains("T3 M06"));
    EXPECT_EQ(CarryOverShown(), QStringList{"Block 25: the canned cycle G81 is still active; the prefix cancels it"});
    // Beside the editor, as high as it; the two share the width.
    ASSERT_TRUE(window->grpCarryOver->isVisible());
    const QRect editor = window->txtPrefix->geometry();
    const QRect list = window->grpCarryOver->geometry();
    EXPECT_EQ(list.top(), editor.top());
    EXPECT_EQ(list.height(), editor.height());
    EXPECT_EQ(editor.right() + 1, list.left());
    EXPECT_EQ(list.right(), window->width() - 1);
    window->resize(800, 600);
    EXPECT_EQ(window->txtPrefix->geometry().right() + 1, window->grpCarryOver->x());
    EXPECT_EQ(window->grpCarryOver->height(), 200);

    // A warning chosen shows its block: by the mouse, or Enter on it (which closes nothing).
    QApplication::processEvents();   // the list takes its place in the group
    QListWidgetItem* item = window->lstCarryOver->item(0);
    const QRect place = window->lstCarryOver->visualItemRect(item);
    // The press before the double click, as a hand's double click brings it.
    QTest::mousePress(window->lstCarryOver->viewport(), Qt::LeftButton, {}, place.center());
    QTest::mouseDClick(window->lstCarryOver->viewport(), Qt::LeftButton, {}, place.center());
    EXPECT_EQ(BlockShown(), "25");
    CaretToLine(3);
    window->lstCarryOver->setFocus();
    window->lstCarryOver->setCurrentRow(0);
    QTest::keyClick(window->lstCarryOver, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(BlockShown(), "25");

    // Remove Prefix takes the warnings away with the editor.
    QTest::mouseClick(window->cmdRemove, Qt::LeftButton);
    EXPECT_FALSE(window->grpCarryOver->isVisible());
    QTest::mouseClick(window->cmdAddPrefix, Qt::LeftButton);
    EXPECT_EQ(window->txtPrefix->width(), window->width());
}

TEST_F(RestartAssistantWindowTest, LastStopGoesWhereTheLastDownloadLostItsLineMovedBack)
{
    const QByteArray program = MillProgram();
    // The last character sent in line 15 (from 1): the first 14 lines and one more character.
    qint64 chars = 1;
    for (const QByteArray& line : program.split('\n').first(14))
        chars += line.size() + 2;   // each block ends in CR LF
    const QString history = HistoryWithLostDownload(chars);

    Open();
    EXPECT_FALSE(Bar().cmdLastStop->isEnabled());   // no machine, no history to ask
    window->SetRestartSource(Mill(), history, std::nullopt);
    ASSERT_TRUE(Bar().cmdLastStop->isEnabled());
    EXPECT_EQ(Bar().spnBlocksBack->value(), 2);
    QTest::mouseClick(Bar().cmdLastStop, Qt::LeftButton);
    EXPECT_EQ(BlockShown(), "13");
    EXPECT_EQ(window->BlockNumber(), 0);   // only the caret moves; Set Block is the operator's

    // Another number of blocks back, kept for the next time.
    Bar().spnBlocksBack->setFocus();
    QTest::keyClick(Bar().spnBlocksBack, Qt::Key_Down);
    QTest::keyClick(Bar().spnBlocksBack, Qt::Key_Down);
    EXPECT_EQ(ResumeBlocksBack(), 0);
    QTest::mouseClick(Bar().cmdLastStop, Qt::LeftButton);
    EXPECT_EQ(BlockShown(), "15");
    EXPECT_TRUE(Told().isEmpty());
    Open();
    EXPECT_EQ(Bar().spnBlocksBack->value(), 0);

    // The program has gone to no other machine.
    MachineConfig lathe = Mill();
    lathe.name = "Lathe";
    window->SetRestartSource(lathe, history, std::nullopt);
    QTest::mouseClick(Bar().cmdLastStop, Qt::LeftButton);
    EXPECT_EQ(Told(), QStringList{"The transfer history has no download of this program to this machine that lost "
                                  "its line or was reset."});
}

TEST_F(RestartAssistantWindowTest, ResumeOpensWithTheStartBlockWhereTheDownloadStopped)
{
    const QByteArray program = MillProgram();
    qint64 chars = 1;
    for (const QByteArray& line : program.split('\n').first(20))
        chars += line.size() + 2;
    const QString history = HistoryWithLostDownload(chars);
    QFile file(ProgramPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(program);
    file.close();
    window = std::make_unique<ReviewWindow>(ProgramPath(), 0, prefix, changed, false);
    ASSERT_TRUE(window->LoadProgram());
    window->SetRestartSource(Mill(), history, std::nullopt);
    window->StartAtLastStop();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(window->BlockNumber(), 19);   // line 21, two back
    EXPECT_EQ(window->GroupBox2->title(), "Alternate start block: 19");
    EXPECT_EQ(window->txtReview->BoldLine(), 18);
    EXPECT_EQ(BlockShown(), "19");
    EXPECT_TRUE(changed);
}

TEST_F(RestartAssistantWindowTest, TheRowSitsOverTheProgramInsideItsFrame)
{
    Open();
    for (const QSize size : {QSize(574, 333), QSize(900, 640)}) {
        window->resize(size);
        const QRect row = Bar().geometry();
        const QRect frame = window->txtReview->geometry();
        EXPECT_TRUE(frame.contains(row)) << size.width();
        // The first line of the program is drawn below it.
        const QPoint viewportTop = window->txtReview->viewport()->mapTo(window.get(), QPoint(0, 0));
        EXPECT_GE(viewportTop.y(), row.bottom() + 1);
        // Every control has the room it asks for, also at the least width.
        EXPECT_LE(Bar().minimumSizeHint().width(), row.width()) << size.width();
    }
    // With the prefix editor open it moves down with the view.
    QTest::mouseClick(window->cmdAddPrefix, Qt::LeftButton);
    EXPECT_EQ(Bar().y(), window->txtReview->y() + window->txtReview->frameWidth());
}

TEST_F(RestartAssistantWindowTest, LanguageFileReplacesTheCaptions)
{
    LoadLanguageBytes("480,Gehe zu N\r\n481,Voriges Werkzeug\r\n482,Naechstes Werkzeug\r\n483,Halt\r\n"
                      "484,Zurueck:\r\n485,Vorsatz vorschlagen\r\n486,Nicht uebernommen\r\n");
    Open();
    EXPECT_EQ(Bar().cmdGoToN->text(), "Gehe zu N");
    EXPECT_EQ(Bar().cmdPreviousTool->text(), "Voriges Werkzeug");
    EXPECT_EQ(Bar().cmdNextTool->text(), "Naechstes Werkzeug");
    EXPECT_EQ(Bar().cmdLastStop->text(), "Halt");
    EXPECT_EQ(Bar().lblBlocksBack->text(), "Zurueck:");
    EXPECT_EQ(Bar().cmdSuggestPrefix->text(), "Vorsatz vorschlagen");
    EXPECT_EQ(window->grpCarryOver->title(), "Nicht uebernommen");
}

} // namespace
