// The log viewer driven by keyboard and mouse.
#include "tessel/lang/MessageTable.h"
#include "tessel/review/LogViewer.h"
#include "tests/support/DialogsRecorder.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <memory>

using namespace tessel;

namespace {

const QByteArray kLog =
    "\r\n-----1/2/24 10:00:00 Port Opened-----\r\nPort: 1 Speed: 9600 Data Bits: 8 Stop Bits: 1\r\n"
    "Parity: None Handshaking: None\r\n\r\nOut->G0X1\r\nIn-->g0x1^M^J\r\nOut->xG0\r\n-----1/2/24 10:00:05 Port Closed-----";

class LogViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ClearMessageTable();
        logPath = dir.filePath("log1.tmp");
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kLog);
        file.close();
        scoped = std::make_unique<ScopedDialogs>(dialogs);
        viewer = std::make_unique<LogViewer>(logPath, false);
        viewer->show();
        viewer->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
    }
    void TearDown() override { ClearMessageTable(); }

    void Search(const QString& text)
    {
        viewer->txtSearchArg->clear();
        QTest::keyClicks(viewer->txtSearchArg, text);
        QTest::mouseClick(viewer->cmdSearch, Qt::LeftButton);
    }
    QString Selected() const { return viewer->txtLog->textCursor().selectedText(); }
    int SelectionStart() const { return viewer->txtLog->textCursor().selectionStart(); }
    QByteArray Read(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString logPath;
    DialogsRecorder dialogs;
    std::unique_ptr<ScopedDialogs> scoped;
    std::unique_ptr<LogViewer> viewer;
};

TEST_F(LogViewerTest, ShowsTheLogReadOnlyLineByLine)
{
    EXPECT_EQ(viewer->windowTitle(), "Log File");
    EXPECT_TRUE(viewer->txtLog->isReadOnly());
    EXPECT_EQ(viewer->txtLog->toPlainText(), QString::fromLatin1(kLog).replace("\r\n", "\n"));
    viewer->txtLog->setFocus();
    QTest::keyClicks(viewer->txtLog, "zz");
    EXPECT_EQ(viewer->txtLog->toPlainText(), QString::fromLatin1(kLog).replace("\r\n", "\n"));
}

TEST_F(LogViewerTest, SearchWalksTheOccurrencesInAnyCaseAndStopsAtTheLast)
{
    const QString text = viewer->txtLog->toPlainText();
    const int first = int(text.indexOf("G0X1"));
    const int second = int(text.indexOf("g0x1"));
    const int third = int(text.indexOf("G0\n-----"));
    Search("g0");
    EXPECT_EQ(SelectionStart(), first);
    EXPECT_EQ(Selected(), "G0");
    EXPECT_TRUE(viewer->txtLog->hasFocus());
    QTest::mouseClick(viewer->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(SelectionStart(), second);
    EXPECT_EQ(Selected(), "g0");
    QTest::mouseClick(viewer->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(SelectionStart(), third);
    EXPECT_TRUE(dialogs.calls.empty());
    // No more: the last one stays selected, nothing starts again from the top, and the
    // operator is told.
    QTest::mouseClick(viewer->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(SelectionStart(), third);
    EXPECT_EQ(dialogs.Messages(), QStringList{"\"g0\" does not occur further on in the log."});
}

TEST_F(LogViewerTest, ASearchTextNotInTheLogIsSaidSo)
{
    viewer->txtSearchArg->setFocus();
    QTest::keyClicks(viewer->txtSearchArg, "M30");
    QTest::keyClick(viewer->txtSearchArg, Qt::Key_Return);
    EXPECT_EQ(dialogs.Messages(), QStringList{"\"M30\" is not in the log."});
    EXPECT_FALSE(viewer->txtLog->textCursor().hasSelection());
    EXPECT_TRUE(viewer->isVisible());
}

TEST_F(LogViewerTest, EmptySearchDoesNothing)
{
    QTextCursor cursor = viewer->txtLog->textCursor();
    cursor.setPosition(10);
    viewer->txtLog->setTextCursor(cursor);
    viewer->txtSearchArg->setFocus();
    QTest::mouseClick(viewer->cmdSearch, Qt::LeftButton);
    EXPECT_EQ(viewer->txtLog->textCursor().position(), 10);
    EXPECT_FALSE(viewer->txtLog->textCursor().hasSelection());
}

TEST_F(LogViewerTest, EnterInTheSearchBoxSearches)
{
    QTest::keyClicks(viewer->txtSearchArg, "PORT CLOSED");
    QTest::keyClick(viewer->txtSearchArg, Qt::Key_Return);
    EXPECT_EQ(Selected(), "Port Closed");
    EXPECT_TRUE(viewer->isVisible());
}

TEST_F(LogViewerTest, SavingWithoutAnExtensionAddsLogAndWithOneKeepsIt)
{
    dialogs.answers.push_back(dir.filePath("shift"));
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    EXPECT_EQ(Read(dir.filePath("shift.log")), kLog);
    EXPECT_FALSE(QFile::exists(dir.filePath("shift")));

    dialogs.answers.push_back(dir.filePath("shift.txt"));
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    EXPECT_EQ(Read(dir.filePath("shift.txt")), kLog);

    ASSERT_EQ(dialogs.calls.size(), 2u);
    const FileDialogRequest& request = dialogs.calls[0].request;
    EXPECT_EQ(request.title, "Save Log File");
    EXPECT_EQ(request.fileName, "tessel.log");
    EXPECT_EQ(request.filters, (QStringList{"Log Files (*.log *.LOG)", "All Files (*)"}));
    EXPECT_TRUE(request.overwritePrompt);
    // The log shown is never touched.
    EXPECT_EQ(Read(logPath), kLog);
}

TEST_F(LogViewerTest, SavingReplacesAnExistingFileAndCancelWritesNothing)
{
    QFile old(dir.filePath("old.log"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older, longer log that must not survive in part");
    old.close();
    dialogs.answers.push_back(dir.filePath("old.log"));
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    EXPECT_EQ(Read(dir.filePath("old.log")), kLog);

    dialogs.answers.push_back(QString());
    QTest::mouseClick(viewer->cmdSave, Qt::LeftButton);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);   // the log shown and old.log
}

TEST_F(LogViewerTest, EnlargingKeepsTheButtonsOnTheBottomRightAndGivesTheTextTheRoom)
{
    viewer->resize(900, 600);
    QTest::qWait(20);
    EXPECT_EQ(viewer->cmdClose->geometry().right(), viewer->width() - 1);
    EXPECT_EQ(viewer->cmdClose->geometry().bottom(), viewer->height() - 1);
    EXPECT_EQ(viewer->cmdSave->geometry().right() + 4 + 1, viewer->cmdClose->geometry().left());
    EXPECT_EQ(viewer->cmdSave->geometry().bottom(), viewer->height() - 1);
    EXPECT_EQ(viewer->boxSearch->geometry().bottom(), viewer->height() - 1);
    EXPECT_EQ(viewer->txtLog->width(), viewer->width());
    EXPECT_EQ(viewer->txtLog->geometry().bottom() + 1, viewer->boxSearch->geometry().top());
}

TEST_F(LogViewerTest, CloseAndEscCloseTheViewer)
{
    QTest::mouseClick(viewer->cmdClose, Qt::LeftButton);
    EXPECT_FALSE(viewer->isVisible());
    viewer->show();
    QTest::keyClick(viewer->txtLog, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
}

TEST(LogViewerLanguage, CaptionsComeFromTheLanguageFile)
{
    LoadLanguageBytes("323,Protokoll\n61,Suchen\n64,Speichern\n58,Schliessen\n321,Suche nach\n324,NC\n");
    DialogsRecorder dialogs;
    ScopedDialogs scoped(dialogs);
    LogViewer viewer(QStringLiteral("/nonexistent/log"), true);
    viewer.show();
    EXPECT_EQ(viewer.windowTitle(), "Protokoll");
    EXPECT_EQ(viewer.cmdSearch->text(), "Suchen");
    EXPECT_EQ(viewer.cmdSave->text(), "Speichern");
    EXPECT_EQ(viewer.cmdClose->text(), "Schliessen");
    EXPECT_EQ(viewer.boxSearch->title(), "Suche nach");
    QTest::mouseClick(viewer.cmdSave, Qt::LeftButton);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].request.title, "Speichern");
    // Message 324 names NC programs; a log is none.
    EXPECT_EQ(dialogs.calls[0].request.filters.at(0), "Log Files (*.log *.LOG)");
    ClearMessageTable();
}

// A log the terminal could not write whole: the title and the last line say so.
TEST_F(LogViewerTest, AnIncompleteLogSaysWhy)
{
    LogViewer incomplete(logPath, false);
    incomplete.SetIncomplete("No space left on device");
    incomplete.show();
    EXPECT_EQ(incomplete.windowTitle(), "Log File - log incomplete: No space left on device");
    EXPECT_TRUE(incomplete.txtLog->toPlainText().endsWith("Port Closed-----\nlog incomplete: No space left on device\n"))
        << incomplete.txtLog->toPlainText().toStdString();
}

} // namespace
