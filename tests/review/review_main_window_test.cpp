// The main window's side of the review: File > Review / Restart opens the window on the chosen
// program, the operation line tells the restart after it closes, a new program forgets the
// restart, and a program that went away is reported without opening the window.

#include "MainWindowFixture.h"

#include "tessel/config/ProgramRulesStore.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/platform/system/SignalClose.h"
#include "tessel/platform/system/TerminationRequest.h"
#include "tessel/review/Latin1TextEdit.h"
#include "tessel/review/ProgramView.h"
#include "tessel/review/ReviewWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>

using namespace tessel;

namespace {

QByteArray NumberedProgram(int lines)
{
    QByteArray data = "%\n";
    for (int n = 2; n <= lines; ++n)
        data += "N" + QByteArray::number(n * 10) + " G01 X" + QByteArray::number(n) + "\n";
    return data;
}

class ReviewFromMainWindowTest : public MainWindowTest {
protected:
    std::unique_ptr<MainWindow> form;

    void StartWithDownload(const QString& program)
    {
        WriteConfig(Machines({{'D', "Lathe"}}));
        form = Start();
        dialogs.answers.push_back(program);
        form->mnuCommDownloadClick(form->mnuCommDownload->actions().at(0));
        ASSERT_TRUE(form->mnuFileReview->isEnabled());
    }

    // Opens the review window from the File menu and drives it with `drive`; returns whether it
    // opened. The window is modal: the menu command returns once it has closed.
    bool Review(const std::function<void(ReviewWindow&)>& drive)
    {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* review = qobject_cast<ReviewWindow*>(QApplication::activeModalWidget());
            if (!review)
                return;
            opened = true;
            drive(*review);
            if (review->isVisible())
                QTest::keyClick(review->txtReview, Qt::Key_Escape);
        });
        form->mnuFileReview->trigger();
        if (!opened)
            QCoreApplication::processEvents();   // let the pending check run and find nothing
        return opened;
    }

    static void CaretToLine(ReviewWindow& review, int line)
    {
        review.txtReview->setFocus();
        QTest::keyClick(review.txtReview, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < line; ++i)
            QTest::keyClick(review.txtReview, Qt::Key_Down);
    }

    static void SetBlock(ReviewWindow& review, int line)
    {
        CaretToLine(review, line);
        QTest::mouseClick(review.cmdSetBlock, Qt::LeftButton);
    }

    static void AcceptPrefix(ReviewWindow& review, const QString& first, const QString& second)
    {
        QTest::mouseClick(review.cmdAddPrefix, Qt::LeftButton);
        QTest::keyClicks(review.txtPrefix, first);
        QTest::keyClick(review.txtPrefix, Qt::Key_Return);
        QTest::keyClicks(review.txtPrefix, second);
        QTest::mouseClick(review.cmdAccept, Qt::LeftButton);
    }

    QString Operation() const { return form->lblOperation->text(); }
};

TEST_F(ReviewFromMainWindowTest, OperationLineTellsTheRestartAfterClose)
{
    WriteFile("part.nc", NumberedProgram(300));
    StartWithDownload(Path("part.nc"));
    EXPECT_EQ(Operation(), "Download");

    QString caption;
    ASSERT_TRUE(Review([&](ReviewWindow& review) {
        caption = review.windowTitle();
        SetBlock(review, 120);
        QTest::mouseClick(review.cmdClose, Qt::LeftButton);
    }));
    EXPECT_EQ(caption, "Review: " + Path("part.nc"));
    EXPECT_EQ(form->session->startBlock, 120);
    EXPECT_TRUE(form->session->restartChanged);
    EXPECT_EQ(Operation(), "Download starting at block: 120");

    ASSERT_TRUE(Review([&](ReviewWindow& review) {
        EXPECT_EQ(review.txtReview->BoldLine(), 119);
        EXPECT_EQ(review.txtReview->TopLine(), 119);
        AcceptPrefix(review, "G28 U0 W0", "T0101");
    }));
    EXPECT_EQ(form->session->downloadPrefix, "G28 U0 W0\r\nT0101\r\n");
    EXPECT_EQ(Operation(), "Download with prefix and starting at block: 120");

    ASSERT_TRUE(Review([&](ReviewWindow& review) { SetBlock(review, 1); }));
    EXPECT_EQ(form->session->startBlock, 0);
    EXPECT_EQ(Operation(), "Download with prefix");

    ASSERT_TRUE(Review([&](ReviewWindow& review) { QTest::mouseClick(review.cmdRemove, Qt::LeftButton); }));
    EXPECT_TRUE(form->session->downloadPrefix.isEmpty());
    EXPECT_EQ(Operation(), "Download");
}

TEST_F(ReviewFromMainWindowTest, PrefixTypedButNotAcceptedChangesNothing)
{
    WriteFile("part.nc", NumberedProgram(20));
    StartWithDownload(Path("part.nc"));
    form->session->restartChanged = false;
    ASSERT_TRUE(Review([&](ReviewWindow& review) {
        QTest::mouseClick(review.cmdAddPrefix, Qt::LeftButton);
        QTest::keyClicks(review.txtPrefix, "M08");
    }));
    EXPECT_TRUE(form->session->downloadPrefix.isEmpty());
    EXPECT_FALSE(form->session->restartChanged);
    EXPECT_EQ(Operation(), "Download");
}

TEST_F(ReviewFromMainWindowTest, ChoosingAProgramForgetsTheRestart)
{
    WriteFile("part.nc", NumberedProgram(200));
    WriteFile("other.nc", NumberedProgram(200));
    StartWithDownload(Path("part.nc"));
    ASSERT_TRUE(Review([&](ReviewWindow& review) {
        SetBlock(review, 50);
        AcceptPrefix(review, "T0101", "M08");
    }));
    ASSERT_EQ(form->session->startBlock, 50);

    dialogs.answers.push_back(Path("other.nc"));
    form->mnuCommDownloadClick(form->mnuCommDownload->actions().at(0));
    EXPECT_EQ(form->session->startBlock, 0);
    EXPECT_TRUE(form->session->downloadPrefix.isEmpty());
    EXPECT_EQ(Operation(), "Download");
    ASSERT_TRUE(Review([&](ReviewWindow& review) {
        EXPECT_EQ(review.GroupBox2->title(), "Alternate start block: None");
        EXPECT_FALSE(review.txtPrefix->isVisible());
    }));
}

TEST_F(ReviewFromMainWindowTest, ProgramThatWentAwayIsReportedAndTheWindowStaysShut)
{
    WriteFile("part.nc", NumberedProgram(200));
    StartWithDownload(Path("part.nc"));
    ASSERT_TRUE(Review([&](ReviewWindow& review) {
        SetBlock(review, 50);
        AcceptPrefix(review, "T0101", "M08");
    }));
    ASSERT_TRUE(QFile::remove(Path("part.nc")));
    dialogs.calls.clear();

    EXPECT_FALSE(Review([&](ReviewWindow&) {}));
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages().at(0), "Unable to read file " + Path("part.nc") + " (No such file or directory)");
    EXPECT_EQ(form->session->startBlock, 50);
    EXPECT_EQ(form->session->downloadPrefix, "T0101\r\nM08\r\n");
    EXPECT_EQ(Operation(), "Download with prefix and starting at block: 50");
}

TEST_F(ReviewFromMainWindowTest, ATerminationSignalEndsAProgramsLoadAndTheWindowClosesWithoutAWord)
{
    // A program of many megabytes: its reading and indexing take the window's thread for as
    // long as they run, and the signal's wake-up of the event loop waits behind them.
    WriteFile("large.nc", NumberedProgram(200));
    QFile large(Path("large.nc"));
    ASSERT_TRUE(large.resize(qint64(64) << 20));
    StartWithDownload(Path("large.nc"));
    bool closed = false;
    ASSERT_TRUE(CloseOnTerminationSignals([&] { closed = true; }));
    ::raise(SIGTERM);
    dialogs.calls.clear();

    EXPECT_FALSE(Review([&](ReviewWindow&) {}));
    EXPECT_TRUE(dialogs.Messages().isEmpty());
    EXPECT_EQ(Operation(), "Download");
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    ClearTerminationRequest();
}

TEST_F(ReviewFromMainWindowTest, CommandLineProgramOpensInTheWindow)
{
    WriteConfig(Machines({{'D', "Lathe"}}));
    WriteFile("part.nc", NumberedProgram(30));
    form = Start({"-m", "lat", Path("part.nc")});
    ASSERT_TRUE(form->mnuFileReview->isEnabled());
    EXPECT_EQ(form->session->startBlock, 0);
    QString caption;
    ASSERT_TRUE(Review([&](ReviewWindow& review) {
        caption = review.windowTitle();
        SetBlock(review, 7);
    }));
    EXPECT_EQ(caption, "Review: " + Path("part.nc"));
    EXPECT_EQ(Operation(), "Download starting at block: 7");
}

} // namespace

// Check Program holds the chosen program to the rules kept for the chosen machine, or to what
// its settings say when it has none (plain ASCII takes lower case).
class ReviewCheckFromMainWindowTest : public ReviewFromMainWindowTest {
protected:
    // The report of Check Program on a program with lower case, for Lathe with or without
    // rules of its own.
    QStringList CheckLowercase(bool rulesStored)
    {
        if (rulesStored) {
            ProgramRules rules;
            rules.characters = ProgramCharacters::Iso840;
            SettingsStore store;
            ApplyProgramRulesChanges(store, {{{"Lathe", rules}}, {}});
            EXPECT_TRUE(store.Flush());
        }
        WriteFile("part.nc", "%\nO1234\ng0 x1.\nM30\n%\n");
        StartWithDownload(Path("part.nc"));
        bool offered = false;
        EXPECT_TRUE(Review([&](ReviewWindow& review) {
            offered = review.cmdCheck->isVisible();
            QTest::mouseClick(review.cmdCheck, Qt::LeftButton);
        }));
        EXPECT_TRUE(offered);
        return dialogs.Messages();
    }
};

TEST_F(ReviewCheckFromMainWindowTest, AMachineWithoutRulesIsHeldToItsSettings)
{
    EXPECT_EQ(CheckLowercase(false), QStringList{"Nothing found that this control would refuse."});
}

TEST_F(ReviewCheckFromMainWindowTest, AMachineWithRulesIsHeldToThem)
{
    EXPECT_EQ(CheckLowercase(true), QStringList{"What this control may refuse:\nBlock: 3  lower-case letters: g x"});
}
