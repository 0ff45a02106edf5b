// The review window driven as the operator drives it: caret by keyboard and mouse, Set Block,
// the prefix editor, search, Close on Enter and Esc, layout and language texts.

#include "tessel/lang/MessageTable.h"
#include "tessel/review/Latin1TextEdit.h"
#include "tessel/review/ProgramText.h"
#include "tessel/review/ProgramView.h"
#include "tessel/review/ReviewWindow.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace tessel;

namespace {

// Line n (from 1) reads "N<10n> G01 X<n> ..."; line 1 is the tape start "%".
QByteArray NumberedProgram(int lines)
{
    QByteArray data = "%\n";
    for (int n = 2; n <= lines; ++n)
        data += "N" + QByteArray::number(n * 10) + " G01 X" + QByteArray::number(n) + " Y-2.5 F300\n";
    return data;
}

class ReviewWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray prefix;
    bool changed = false;
    std::unique_ptr<ReviewWindow> window;

    void SetUp() override { ClearMessageTable(); }
    void TearDown() override
    {
        window.reset();
        ClearMessageTable();
    }

    QString Write(const QByteArray& bytes, const QString& name = "part.nc")
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Opens the window as the main window does, on a program of 300 lines unless told otherwise.
    void Open(int startBlock = 0, bool languageLoaded = false, const QByteArray& program = NumberedProgram(300))
    {
        window = std::make_unique<ReviewWindow>(Write(program), startBlock, prefix, changed, languageLoaded);
        ASSERT_TRUE(window->LoadProgram());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    const ProgramText& Program() const { return window->txtReview->Program(); }

    // Caret to line n (from 1) the way an operator does it: Ctrl+Home, then Down.
    void CaretToLine(int line)
    {
        window->txtReview->setFocus();
        QTest::keyClick(window->txtReview, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < line; ++i)
            QTest::keyClick(window->txtReview, Qt::Key_Down);
    }

    bool IsBold(int line) const { return window->txtReview->BoldLine() == line - 1; }
    bool AnyBold() const { return window->txtReview->BoldLine() >= 0; }

    qint64 TopLine() const { return window->txtReview->TopLine() + 1; }
    QByteArray Selected() const { return window->txtReview->SelectedBytes(); }
    QString BlockShown() const { return window->lblBlockNumber->text(); }
};

TEST_F(ReviewWindowTest, OpensAsDesigned)
{
    Open();
    EXPECT_EQ(window->windowTitle(), "Review: " + dir.filePath("part.nc"));
    EXPECT_EQ(window->size(), QSize(574, 333));
    EXPECT_EQ(window->GroupBox1->title(), "Search for...");
    EXPECT_EQ(window->GroupBox2->title(), "Alternate start block: None");
    EXPECT_EQ(window->lblBlockWord->text(), "Block:");
    EXPECT_EQ(BlockShown(), "1");
    EXPECT_EQ(window->cmdSearch->text(), "Search");
    EXPECT_EQ(window->cmdSetBlock->text(), "Set Block");
    EXPECT_EQ(window->cmdAddPrefix->text(), "Add Prefix");
    EXPECT_EQ(window->cmdClose->text(), "Close");
    EXPECT_FALSE(window->txtPrefix->isVisible());
    EXPECT_FALSE(window->cmdAccept->isVisible());
    EXPECT_FALSE(window->cmdRemove->isVisible());
    EXPECT_EQ(Program().LineCount(), 301);   // the empty line after the last line end
    EXPECT_EQ(window->BlockNumber(), 0);

    // Typing into the program changes nothing.
    CaretToLine(3);
    QTest::keyClicks(window->txtReview, "XYZ");
    EXPECT_EQ(Program().Line(2), "N30 G01 X3 Y-2.5 F300");
    EXPECT_EQ(BlockShown(), "3");
}

TEST_F(ReviewWindowTest, LayoutKeepsTheBottomBarAndTheMinimumSize)
{
    Open();
    for (const QSize size : {QSize(574, 333), QSize(900, 640)}) {
        window->resize(size);
        const int w = size.width();
        const int h = size.height();
        const QRect close = window->cmdClose->geometry();
        EXPECT_EQ(close.right(), w - 1);
        EXPECT_EQ(close.bottom(), h - 1);
        EXPECT_EQ(window->GroupBox1->geometry().bottom(), h - 1);
        EXPECT_EQ(window->GroupBox2->geometry().bottom(), h - 1);
        EXPECT_EQ(window->lblBlockNumber->geometry().right(), w - 1);
        EXPECT_EQ(window->lblBlockNumber->y(), window->GroupBox1->y());
        EXPECT_EQ(window->lblBlockWord->geometry().right() + 1, window->lblBlockNumber->x());
        EXPECT_EQ(window->txtReview->geometry(), QRect(0, 0, w, window->GroupBox1->y()));
    }
    window->resize(300, 200);   // as far as a drag could go
    EXPECT_EQ(window->size(), QSize(574, 333));
    EXPECT_EQ(window->minimumSize(), QSize(574, 333));
}

TEST_F(ReviewWindowTest, CaretOnTheFirstLineSetsNoBlock)
{
    Open();
    CaretToLine(1);
    QTest::mouseClick(window->cmdSetBlock, Qt::LeftButton);
    EXPECT_EQ(window->GroupBox2->title(), "Alternate start block: None");
    EXPECT_EQ(window->BlockNumber(), 0);
    EXPECT_FALSE(AnyBold());
    EXPECT_TRUE(changed);
}

TEST_F(ReviewWindowTest, SetBlockMarksTheCaretLineAndASecondBlockClearsTheFirst)
{
    Open();
    CaretToLine(120);
    EXPECT_EQ(BlockShown(), "120");
    QTest::mouseClick(window->cmdSetBlock, Qt::LeftButton);
    EXPECT_EQ(window->BlockNumber(), 120);
    EXPECT_EQ(window->GroupBox2->title(), "Alternate start block: 120");
    EXPECT_TRUE(IsBold(120));
    EXPECT_EQ(Selected(), "N1200 G01 X120 Y-2.5 F300");
    EXPECT_TRUE(window->txtReview->hasFocus());
    EXPECT_TRUE(changed);

    // A line picked with the mouse: the third line shown in the view.
    window->txtReview->ScrollLineToTop(9);
    const QRect third = window->txtReview->CharacterRect(Program().LineStart(11) + 4);
    ASSERT_FALSE(third.isEmpty());
    QTest::mouseClick(window->txtReview->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(BlockShown(), "12");
    window->cmdSetBlock->setFocus();
    QTest::keyClick(window->cmdSetBlock, Qt::Key_Space);
    EXPECT_EQ(window->BlockNumber(), 12);
    EXPECT_EQ(window->GroupBox2->title(), "Alternate start block: 12");
    EXPECT_TRUE(IsBold(12));
    EXPECT_FALSE(IsBold(120));

    // Back to the first line: no block, no bold line.
    CaretToLine(1);
    QTest::mouseClick(window->cmdSetBlock, Qt::LeftButton);
    EXPECT_EQ(window->BlockNumber(), 0);
    EXPECT_FALSE(AnyBold());
}

TEST_F(ReviewWindowTest, ReopeningShowsTheStartBlockMarkedAtTheTop)
{
    Open(120);
    EXPECT_EQ(window->GroupBox2->title(), "Alternate start block: 120");
    EXPECT_EQ(window->BlockNumber(), 120);
    EXPECT_TRUE(IsBold(120));
    EXPECT_EQ(Selected(), "N1200 G01 X120 Y-2.5 F300");
    EXPECT_EQ(TopLine(), 120);
    EXPECT_EQ(BlockShown(), "120");   // the selected line is the caret's
    // Closing without Set Block hands the block back unchanged.
    QTest::keyClick(window->txtReview, Qt::Key_Escape);
    EXPECT_EQ(window->BlockNumber(), 120);
    EXPECT_FALSE(changed);
}

TEST_F(ReviewWindowTest, AcceptedPrefixIsTheTypedLinesEndedByCrLf)
{
    Open(120);
    QTest::mouseClick(window->cmdAddPrefix, Qt::LeftButton);
    ASSERT_TRUE(window->txtPrefix->isVisible());
    EXPECT_TRUE(window->cmdAccept->isVisible());
    EXPECT_TRUE(window->cmdRemove->isVisible());
    EXPECT_TRUE(window->txtPrefix->hasFocus());
    // The view's caret went to the start; the start block is at the top of the view.
    EXPECT_EQ(window->txtReview->CaretPosition(), 0);
    EXPECT_FALSE(window->txtReview->HasSelection());
    EXPECT_EQ(TopLine(), 120);
    EXPECT_TRUE(prefix.isEmpty());   // nothing is stored before Accept
    EXPECT_FALSE(changed);

    QTest::keyClicks(window->txtPrefix, "G28 U0 W0");
    QTest::keyClick(window->txtPrefix, Qt::Key_Return);   // a new line, not Close
    EXPECT_TRUE(window->isVisible());
    QTest::keyClicks(window->txtPrefix, "T0101");
    QTest::mouseClick(window->cmdAccept, Qt::LeftButton);
    EXPECT_EQ(prefix, "G28 U0 W0\r\nT0101\r\n");
    EXPECT_TRUE(changed);
    EXPECT_TRUE(window->txtPrefix->isVisible());   // stays open for further changes

    // Reopened, the prefix is in its editor again.
    window.reset();
    changed = false;
    Open();
    EXPECT_TRUE(window->txtPrefix->isVisible());
    EXPECT_EQ(window->txtPrefix->toPlainText(), "G28 U0 W0\nT0101\n");
    QTest::mouseClick(window->cmdAccept, Qt::LeftButton);
    EXPECT_EQ(prefix, "G28 U0 W0\r\nT0101\r\n");
}

TEST_F(ReviewWindowTest, PrefixNotAcceptedIsLostOnClose)
{
    prefix = "T0202\r\n";
    Open();
    QTest::keyClicks(window->txtPrefix, "M08");
    QTest::mouseClick(window->cmdClose, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(prefix, "T0202\r\n");
    EXPECT_FALSE(changed);

    prefix.clear();
    Open();
    QTest::mouseClick(window->cmdAddPrefix, Qt::LeftButton);
    QTest::keyClicks(window->txtPrefix, "M08");
    QTest::keyClick(window->txtPrefix, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prefix.isEmpty());
    EXPECT_FALSE(changed);
}

TEST_F(ReviewWindowTest, RemovePrefixEmptiesAndHidesTheEditor)
{
    prefix = "T0202\r\n";
    Open();
    QTest::mouseClick(window->cmdRemove, Qt::LeftButton);
    EXPECT_TRUE(prefix.isEmpty());
    EXPECT_TRUE(changed);
    EXPECT_FALSE(window->txtPrefix->isVisible());
    EXPECT_FALSE(window->cmdAccept->isVisible());
    EXPECT_FALSE(window->cmdRemove->isVisible());
    EXPECT_EQ(window->txtReview->y(), 0);
    // Added again, the editor starts empty.
    QTest::mouseClick(window->cmdAddPrefix, Qt::LeftButton);
    EXPECT_TRUE(window->txtPrefix->toPlainText().isEmpty());
}

TEST_F(ReviewWindowTest, PrefixEditorTakesAThirdOfTheHeight)
{
    Open();
    QTest::mouseClick(window->cmdAddPrefix, Qt::LeftButton);
    for (const QSize size : {QSize(574, 333), QSize(800, 601), QSize(700, 500)}) {
        window->resize(size);
        const int third = size.height() / 3;
        EXPECT_EQ(window->txtPrefix->geometry(), QRect(0, 0, size.width(), third));
        EXPECT_EQ(window->cmdAccept->y(), third);
        EXPECT_EQ(window->cmdRemove->y(), third);
        EXPECT_EQ(window->txtReview->y(), window->cmdAccept->geometry().bottom() + 1);
        EXPECT_EQ(window->txtReview->geometry().bottom() + 1, window->GroupBox1->y());
        EXPECT_EQ(window->txtReview->width(), size.width());
    }
}

TEST_F(ReviewWindowTest, PrefixEditorTakesLatin1Only)
{
    Open();
    QTest::mouseClick(window->cmdAddPrefix, Qt::LeftButton);
    QTest::keyClicks(window->txtPrefix, "G0 X");
    // Keys beyond ASCII, as a keyboard layout delivers them: é, then €.
    for (const QString& typed : {QString(QChar(0xE9)), QString(QChar(0x20AC))}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(window->txtPrefix, &press);
    }
    EXPECT_EQ(window->txtPrefix->toPlainText(), QString::fromUtf8("G0 X\xC3\xA9"));
    EXPECT_EQ(Latin1TextEdit::Latin1Only(QString::fromUtf8("a\xE2\x82\xAC" "b")), "ab");
    QTest::mouseClick(window->cmdAccept, Qt::LeftButton);
    EXPECT_EQ(prefix, "G0 X\xE9\r\n");
}

TEST_F(ReviewWindowTest, SearchGoesForwardFromAfterTheCaretWithoutWrapping)
{
    QByteArray program = NumberedProgram(300);
    program.replace("N2000 G01", "N2000 g01 (tool 7)");
    program.replace("N2500 G01", "N2500 G01 (TOOL 7)");
    Open(0, false, program);
    // An empty search argument does nothing.
    QTest::mouseClick(window->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(window->txtReview->CaretPosition(), 0);

    window->txtSearchArg->setFocus();
    QTest::keyClicks(window->txtSearchArg, "Tool 7");
    QTest::mouseClick(window->cmdSearch, Qt::LeftButton);
    EXPECT_TRUE(window->txtReview->hasFocus());
    EXPECT_EQ(Selected(), "tool 7");
    EXPECT_EQ(BlockShown(), "200");
    EXPECT_FALSE(window->txtReview->CharacterRect(window->txtReview->CaretPosition()).isEmpty());   // in sight

    QTest::mouseClick(window->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(Selected(), "TOOL 7");
    EXPECT_EQ(BlockShown(), "250");

    // Nothing further on: the selection stays, no wrap to line 200.
    QTest::mouseClick(window->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(Selected(), "TOOL 7");
    EXPECT_EQ(BlockShown(), "250");
    EXPECT_TRUE(window->isVisible());

    // The match at the caret itself is not found again: the search starts one character on.
    CaretToLine(3);
    window->txtSearchArg->clear();
    QTest::keyClicks(window->txtSearchArg, "n30 ");
    QTest::mouseClick(window->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(BlockShown(), "3");
    EXPECT_TRUE(Selected().isEmpty());
}

TEST_F(ReviewWindowTest, EnterAndEscClose)
{
    for (int way = 0; way < 2; ++way) {
        Open();
        window->txtReview->setFocus();
        QTest::keyClick(window->txtReview, way == 0 ? Qt::Key_Enter : Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible()) << way;
    }
}

TEST_F(ReviewWindowTest, EnterInTheSearchBoxSearchesAndTheNextEnterFindsTheNext)
{
    QByteArray program = NumberedProgram(300);
    program.replace("N2000 G01", "N2000 g01 (tool 7)");
    program.replace("N2500 G01", "N2500 G01 (TOOL 7)");
    Open(0, false, program);
    window->txtSearchArg->setFocus();
    QTest::keyClicks(window->txtSearchArg, "tool 7");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(window->txtSearchArg, key);
        ASSERT_TRUE(window->isVisible());
    }
    EXPECT_EQ(Selected(), "TOOL 7");
    EXPECT_EQ(BlockShown(), "250");
    EXPECT_TRUE(window->txtSearchArg->hasFocus());
    EXPECT_FALSE(window->txtReview->CharacterRect(window->txtReview->CaretPosition()).isEmpty());   // in sight
    // Nothing further on: still open, the last match stays.
    QTest::keyClick(window->txtSearchArg, Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Selected(), "TOOL 7");
}

// Every character of a selected line is drawn inside the selection, the last one too, also
// when the line is the bold start block.
TEST_F(ReviewWindowTest, ASelectedLineIsDrawnWholeInTheSelection)
{
    QByteArray program = NumberedProgram(300);
    program.replace("N1200 G01 X120 Y-2.5 F300", "N1200 G01 X120 Y-2.5 F300 (FINISH PASS) M8 WWWWMMMM");
    Open(120, false, program);
    ProgramView& view = *window->txtReview;
    ASSERT_EQ(view.TopLine(), 119);
    const qint64 start = view.Program().LineStart(119);
    const qint64 length = view.Program().LineLength(119);
    ASSERT_EQ(view.SelectionStart(), start);
    ASSERT_EQ(view.SelectionEnd(), start + length);
    const QRect last = view.CharacterRect(start + length - 1);
    ASSERT_FALSE(last.isEmpty());

    const QImage image = view.viewport()->grab().toImage();
    const QColor highlight = view.palette().color(QPalette::Highlight);
    const QColor base = view.palette().color(QPalette::Base);
    // The last character's cell is highlighted and holds ink of the highlighted text.
    int inkInLastCell = 0;
    for (int y = last.top(); y <= last.bottom(); ++y) {
        for (int x = last.left(); x <= last.right(); ++x) {
            if (image.pixelColor(x, y) != highlight)
                ++inkInLastCell;
        }
    }
    EXPECT_GT(inkInLastCell, 0);
    // Right of the selection the row is empty: no character runs out of it.
    int inkAfter = 0;
    for (int y = last.top(); y <= last.bottom(); ++y) {
        for (int x = last.right() + 2; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != base)
                ++inkAfter;
        }
    }
    EXPECT_EQ(inkAfter, 0);
}

TEST_F(ReviewWindowTest, LanguageFileReplacesTheCaptions)
{
    LoadLanguageBytes("322,\"Pruefen: \"\r\n61,Suchen\r\n62,Annehmen\r\n58,Schliessen\r\n63,Entfernen\r\n"
                      "60,Satz setzen\r\n59,Vorsatz\r\n321,Suchen nach...\r\n336,Satz:\r\n"
                      "104,\"Startsatz: \"\r\n106,Keiner\r\n");
    Open(0, true);
    EXPECT_EQ(window->windowTitle(), "Pruefen: " + dir.filePath("part.nc"));
    EXPECT_EQ(window->cmdSearch->text(), "Suchen");
    EXPECT_EQ(window->cmdAccept->text(), "Annehmen");
    EXPECT_EQ(window->cmdClose->text(), "Schliessen");
    EXPECT_EQ(window->cmdRemove->text(), "Entfernen");
    EXPECT_EQ(window->cmdSetBlock->text(), "Satz setzen");
    EXPECT_EQ(window->cmdAddPrefix->text(), "Vorsatz");
    EXPECT_EQ(window->GroupBox1->title(), "Suchen nach...");
    EXPECT_EQ(window->lblBlockWord->text(), "Satz:");
    EXPECT_EQ(window->GroupBox2->title(), "Startsatz: Keiner");
    CaretToLine(9);
    QTest::mouseClick(window->cmdSetBlock, Qt::LeftButton);
    EXPECT_EQ(window->GroupBox2->title(), "Startsatz: 9");

    // Without a loaded language file the designed captions stay.
    Open(0, false);
    EXPECT_EQ(window->windowTitle(), "Review: " + dir.filePath("part.nc"));
    EXPECT_EQ(window->cmdSearch->text(), "Search");
}

TEST_F(ReviewWindowTest, LinesAreTheDownloadsBlocksWhateverTheLineEnd)
{
    // CR, LF and CR LF each end a line, as they end a block of the download; every byte
    // shows as one character.
    Open(0, false, QByteArray("%\rN10 G00\r\nN20 (\xB0\xE9)\nN30 M30\n\r%"));
    EXPECT_EQ(Program().LineCount(), 6);
    EXPECT_EQ(Program().Line(2), "N20 (\xB0\xE9)");
    CaretToLine(4);
    EXPECT_EQ(BlockShown(), "4");
    QTest::mouseClick(window->cmdSetBlock, Qt::LeftButton);
    EXPECT_EQ(window->BlockNumber(), 4);
    EXPECT_EQ(Selected(), "N30 M30");
}

TEST(ProgramText, ProgramThatCannotBeReadIsReportedWithItsReason)
{
    QTemporaryDir dir;
    ProgramText program;
    program.SetBytes("old\n");
    EXPECT_FALSE(program.Load(dir.filePath("gone.nc")));
    EXPECT_EQ(program.Failure().file, dir.filePath("gone.nc"));
    EXPECT_EQ(program.Failure().reason, "No such file or directory");
    EXPECT_EQ(program.Size(), 0);
    EXPECT_EQ(program.LineCount(), 1);

    EXPECT_FALSE(program.Load(dir.path()));
    EXPECT_EQ(program.Failure().reason, "Is a directory");

    // Far larger than this computer's memory (a sparse terabyte): refused, never asked for.
    QFile huge(dir.filePath("huge.nc"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    if (!huge.resize(qint64(1) << 40))
        GTEST_SKIP() << "no sparse file of a terabyte here";
    huge.close();
    EXPECT_FALSE(program.Load(huge.fileName()));
    EXPECT_EQ(program.Failure().reason, "Cannot allocate memory");
    EXPECT_EQ(program.Size(), 0);
}

TEST(ProgramText, LinesEndWhereTheDownloadEndsItsBlocks)
{
    struct Case {
        QByteArray bytes;
        std::vector<QByteArray> lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"A", {"A"}},
        {"A\n", {"A", ""}},
        {"A\r\nB\rC\nD", {"A", "B", "C", "D"}},
        {"A\n\rB", {"A", "", "B"}},      // LF CR: an empty line between
        {"A\r\rB\r", {"A", "", "B", ""}},
        {"\r\n\r\n", {"", "", ""}},
    };
    for (const Case& c : cases) {
        ProgramText program;
        program.SetBytes(c.bytes);
        ASSERT_EQ(program.LineCount(), qint64(c.lines.size())) << c.bytes.toStdString();
        qint64 longest = 0;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(program.Line(qint64(i)), c.lines[i]) << c.bytes.toStdString() << " line " << i;
            EXPECT_EQ(program.LineOf(program.LineStart(qint64(i))), qint64(i));
            longest = std::max<qint64>(longest, c.lines[i].size());
        }
        EXPECT_EQ(program.LongestLine(), longest);
    }
    ProgramText program;
    program.SetBytes("AB\r\nCD");
    EXPECT_EQ(program.LineOf(2), 0);   // the line end belongs to its line
    EXPECT_EQ(program.LineOf(3), 0);
    EXPECT_EQ(program.LineOf(4), 1);
    EXPECT_EQ(program.LineOf(6), 1);
}

TEST(ProgramText, FindMatchesEitherLetterCaseAndNeverWraps)
{
    ProgramText program;
    program.SetBytes("N10 T0101\nN20 (Fr\xC4SER)\nN30 t0101 M06\nN40 X1.5\n");
    struct Case {
        QByteArray wanted;
        qint64 from;
        qint64 found;
    };
    const Case cases[] = {
        {"t0101", 0, 4},
        {"t0101", 5, 27},
        {"T0101", 30, -1},            // no wrap to the first
        {"fr\xE4ser", 0, 15},         // Latin-1 capitals fold too
        {"n40 x1.5", 0, 37},
        {"X1.5\n", 0, 41},
        {"1.5\nN", 0, -1},            // past the end
        {"M06", 38, -1},
        {"", 0, -1},
        {"N10", -1, -1},
        {"N10", 1000, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program.Find(c.wanted, c.from), c.found) << c.wanted.toStdString() << " from " << c.from;
    // The multiplication and division signs are not letters.
    program.SetBytes("a\xD7" "b");
    EXPECT_EQ(program.Find("a\xF7" "b", 0), -1);
    EXPECT_EQ(program.Find("A\xD7" "B", 0), 0);
}

} // namespace
