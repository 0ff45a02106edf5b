// Menu commands: help contexts and F1, help and about, the File menu's check.

#include "MainWindowFixture.h"

#include "tessel/app/AboutBox.h"
#include "tessel/config/dialogs/MachineSettingsDialog.h"
#include "tessel/platform/widgets/HelpKey.h"
#include "tessel/platform/widgets/HelpWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace tessel;

// Copies the help file named by TESSEL_HELP_FILE beside the program as tessel.hlp before each of
// these tests.
class MainWindowHelpTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(QFile::copy(TESSEL_HELP_FILE, Path("tessel.hlp")));
    }
};

TEST_F(MainWindowHelpTest, MenusCarryTheirHelpContexts)
{
    auto form = Start();
    // The window has context 10 and the menus 210 to 240; a submenu shares its menu's context, and
    // Connect reports the window's 10.
    EXPECT_EQ(HelpContextOf(form.get()), 10);
    EXPECT_EQ(HelpContextOf(form->mnuFile), 210);
    EXPECT_EQ(HelpContextOf(form->mnuCommunicate), 220);
    EXPECT_EQ(HelpContextOf(form->mnuCommDownload), 220);
    EXPECT_EQ(HelpContextOf(form->mnuConfigure), 230);
    EXPECT_EQ(HelpContextOf(form->mnuConfigEdit), 230);
    EXPECT_EQ(HelpContextOf(form->mnuHelp), 240);
    EXPECT_EQ(HelpContextOf(form->cmdGo), 10);
}

TEST_F(MainWindowHelpTest, F1InTheMainWindowOpensContext10)
{
    auto form = Start();
    // The window is made active and Reset focused so the F1 key goes through the window's own key
    // handling.
    QApplication::setActiveWindow(form.get());
    form->cmdReset->setFocus();
    QTest::keyClick(form->cmdReset, Qt::Key_F1);
    ASSERT_NE(HelpWindow::Current(), nullptr);
    EXPECT_EQ(HelpWindow::Current()->CurrentContext(), 10);
    EXPECT_EQ(HelpWindow::Current()->CurrentTitle(), "The main window");
}

TEST_F(MainWindowHelpTest, F1InAnOpenMenuOpensTheMenusContext)
{
    auto form = Start();
    form->mnuConfigure->popup(form->mapToGlobal(QPoint(0, 0)));
    // The menu must be the active popup, or the key would not reach it.
    ASSERT_EQ(QApplication::activePopupWidget(), form->mnuConfigure);
    QTest::keyClick(form->mnuConfigure, Qt::Key_F1);
    // The menu is closed once F1 is handled; the help window it opened stays.
    form->mnuConfigure->close();
    ASSERT_NE(HelpWindow::Current(), nullptr);
    EXPECT_EQ(HelpWindow::Current()->CurrentContext(), 230);
}

TEST_F(MainWindowHelpTest, HelpOnTesselOpensTheContents)
{
    auto form = Start();
    form->mnuHHelp->trigger();
    ASSERT_NE(HelpWindow::Current(), nullptr);
    EXPECT_EQ(HelpWindow::Current()->CurrentContext(), HelpWindow::kContents);
    EXPECT_TRUE(HelpWindow::Current()->CurrentText().contains("F1"));
}

TEST_F(MainWindowTest, AboutBoxIsShownModallyAndClosedByAKey)
{
    auto form = Start();
    QString caption;
    // trigger below blocks in the box's modal loop; this zero-delay timer runs inside that loop,
    // reads the caption and presses Space to close the box.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        caption = modal->windowTitle();
        QTest::keyClick(modal, Qt::Key_Space);
    });
    form->mnuHAbout->trigger(); // returns once the box is closed
    EXPECT_EQ(caption, "About Tessel");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, FileMenuDisablesReviewWhileNoFileIsShown)
{
    auto form = Start();
    // Enabled first, so the check proves that mnuFileClick disabled it.
    form->mnuFileReview->setEnabled(true);
    form->mnuFileClick();
    EXPECT_FALSE(form->mnuFileReview->isEnabled());

    // OfferCommandLineFile shows the file in lblFilename, which the File menu then treats as a
    // shown file.
    form->session->OfferCommandLineFile(Path("part.nc"));   // a file shown, as -f shows it
    ASSERT_EQ(form->lblFilename->text(), Path("part.nc"));
    form->mnuFileReview->setEnabled(true);
    form->mnuFileClick();
    EXPECT_TRUE(form->mnuFileReview->isEnabled());
}

TEST_F(MainWindowTest, EditMachineLeavesTheMachineOfAChosenTransfer)
{
    WriteConfig(Machines({{'D', "Mill 1"}, {'U', "Lathe"}}));
    auto form = Start();
    // Record 1 stands for the machine chosen for a transfer.
    form->machineTable.currentMachine = 1;
    // The settings dialog opens modally on the chosen machine; the operator cancels it.
    QString caption;
    int editing = -1;
    QTimer poll;
    poll.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 20 seconds, because the dialog opens inside trigger's own modal
    // loop. Once it is seen, the poll records the caption and the machine being edited, then
    // cancels.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<MachineSettingsDialog*>(QApplication::activeModalWidget());
        if (!dialog && waited.elapsed() < 20000)
            return;
        poll.stop();
        if (dialog) {
            caption = dialog->windowTitle();
            editing = form->machineTable.currentMachine;
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        }
    });
    poll.start();
    // Action 1 is the edit menu's second item, record 2, the Lathe.
    form->mnuConfigEdit->actions().at(1)->trigger();
    EXPECT_EQ(caption, "Lathe");
    // While editing, currentMachine points at the edited record; after cancel it is back at 1.
    EXPECT_EQ(editing, 2);
    EXPECT_EQ(form->machineTable.currentMachine, 1);
}

TEST_F(MainWindowTest, RebuildAfterTheTableChanged)
{
    WriteConfig(ManyMachines(3, 'D'));
    auto form = Start();
    EXPECT_EQ(form->mnuCommDownload->actions().size(), 3);
    // The upload menu is disabled while no machine can upload.
    EXPECT_FALSE(form->mnuCommUpload->menuAction()->isEnabled());

    // Record 2 becomes upload-only and record 3 deleted, so the menus must be rebuilt to see it.
    form->machineTable.machines[2].capability = 'U';
    form->machineTable.machines[3].capability = '?';
    form->RebuildMachineMenus();
    EXPECT_EQ(form->mnuCommDownload->actions().size(), 1);
    EXPECT_EQ(form->mnuCommUpload->actions().size(), 1);
    EXPECT_TRUE(form->mnuCommUpload->menuAction()->isEnabled());
    // BuildEditMachineMenu returns its item count: records 1 and 2, as the deleted record 3 is
    // left out.
    EXPECT_EQ(form->BuildEditMachineMenu(form->machineTable.machineCount), 2);
}
