// The machine list dialog driven as the operator drives it, by keyboard and mouse on the real
// widgets, wired to a real main window: what OK leaves in the configuration file and the
// machine menus, and what Cancel leaves alone.

#include "MainWindowFixture.h"

#include "tessel/app/MenuColumns.h"
#include "tessel/config/ConfigFile.h"
#include "tessel/config/dialogs/MachineListDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tessel;

namespace {

// Drives MachineListDialog on a real MainWindow from MainWindowTest. Open writes a table, starts
// the window, creates the dialog through it and waits until it is active. Each test then clicks
// and types on the grid and buttons and checks three things: the file read back by Saved, the
// window's machineTable, and its machine menus. ItemTexts and GridTexts reduce menus and grid to
// text lists, dialogs records the message boxes and questions and supplies their answers, and
// kPrompt is what the grid shows when there is no machine.
const QString kPrompt = QStringLiteral("<Enter name of first machine here>");

QStringList ItemTexts(const QMenu* menu)
{
    QStringList texts;
    // Separators are skipped so the lists hold entry texts only.
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

QStringList GridTexts(const MachineListDialog& dialog)
{
    QStringList texts;
    // Column 0 holds each machine's name.
    for (int row = 0; row < dialog.MachineGrid->rowCount(); ++row)
        texts << dialog.MachineGrid->item(row, 0)->text();
    return texts;
}

} // namespace

class MachineListDialogTest : public MainWindowTest {
protected:
    // The main window the dialog belongs to; the cancel test resets the dialog before it.
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<MachineListDialog> dialog;

    // Starts the main window on `table` and opens the machine list as its menu does, shown
    // and active so that keys and clicks reach it.
    void Open(const MachineTable& table)
    {
        WriteConfig(table);
        form = Start();
        // Created through the window, as its menu does, so that OK saves into this window's table
        // and file.
        dialog = form->CreateMachineListDialog();
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        // Keys and clicks reach only an active window, so the tests wait until the dialog is
        // active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    MachineTable Saved()
    {
        MachineTable table;
        CountingConfigReporter reporter;
        // The record count includes the terminal entry, so it must equal machineCount, and no
        // record may be reported damaged.
        const int records = ReadConfigFile(Path("tessel.tesselcfg"), table, reporter);
        EXPECT_EQ(records, table.machineCount);
        EXPECT_EQ(reporter.damaged, 0);
        return table;
    }

    // Null when no cell editor is open; TypeName asserts it.
    QLineEdit* Editor() const { return dialog->CellEditor(); }

    void ClickRow(int row)
    {
        QTableWidget* grid = dialog->MachineGrid;
        // Clicks the centre of the row's name cell, in viewport coordinates as the grid expects.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    }

    // Selects the whole cell and types over it, as an operator replaces a name.
    void TypeName(const QString& text)
    {
        ASSERT_NE(Editor(), nullptr);
        // Ctrl+A selects the whole text, so the typed keys replace it.
        QTest::keyClick(Editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Editor(), text);
    }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

TEST_F(MachineListDialogTest, FirstRunPromptsForTheFirstMachineAndOkSavesItWithDefaults)
{
    // With no machines, the grid shows only the prompt, and every button but Cancel stays disabled
    // until a name is typed.
    Open(Machines({}));
    EXPECT_EQ(dialog->windowTitle(), "Maintain Machine List");
    EXPECT_EQ(dialog->size(), QSize(407, 265));
    EXPECT_EQ(GridTexts(*dialog), QStringList{kPrompt});
    for (QPushButton* button : {dialog->cmdOK, dialog->cmdMoveUp, dialog->cmdMoveDown, dialog->cmdAdd, dialog->cmdDelete})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(dialog->cmdCancel->isEnabled());

    // The editor is open on the prompt with the text selected: typing replaces it.
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->hasFocus());
    QTest::keyClicks(Editor(), "Mill 1");
    EXPECT_EQ(Editor()->text(), "Mill 1");
    for (QPushButton* button : {dialog->cmdOK, dialog->cmdMoveUp, dialog->cmdMoveDown, dialog->cmdAdd, dialog->cmdDelete})
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();

    // Saving writes the default terminal entry plus Mill 1 with NewMachineConfig's defaults. The
    // menus are rebuilt, and dialogs.calls stays empty because no message or question was shown.
    Click(dialog->cmdOK);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const MachineTable saved = Saved();
    ASSERT_EQ(saved.machineCount, 2);
    EXPECT_EQ(saved.machines[0], DefaultTerminalEntry());
    MachineConfig expected = NewMachineConfig();
    expected.name = "Mill 1";
    EXPECT_EQ(saved.machines[1], expected);
    EXPECT_EQ(form->machineTable.machineCount, 2);
    EXPECT_EQ(ItemTexts(form->mnuConfigEdit), QStringList{"Mill 1"});
    EXPECT_TRUE(form->mnuConfigEdit->isEnabled());
    // Download menu entries carry "To: " before the machine name.
    EXPECT_EQ(ItemTexts(form->mnuCommDownload), QStringList{"To: Mill 1"});
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(MachineListDialogTest, RowsLeftEmptyOrBlankAreDroppedWithTheirSettings)
{
    // Machines takes pairs of a capability letter and a name; the letter is stored as the
    // machine's capability.
    Open(Machines({{'B', "Mill"}}));
    // Of three rows, one left empty and one of blanks, only Mill is saved: machineCount 2 counts
    // Mill and the terminal entry.
    Click(dialog->cmdAdd);          // left empty
    Click(dialog->cmdAdd);
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 2);
    EXPECT_TRUE(Editor()->hasFocus());
    QTest::keyClicks(Editor(), "   ");
    EXPECT_EQ(dialog->MachineGrid->rowCount(), 3);
    Click(dialog->cmdOK);

    const MachineTable saved = Saved();
    ASSERT_EQ(saved.machineCount, 2);
    EXPECT_EQ(saved.machines[1].name, "Mill");
    EXPECT_EQ(saved.machines[1].capability, 'B');
}

TEST_F(MachineListDialogTest, BlanksAroundANameAreNotStored)
{
    Open(Machines({{'D', "Mill"}}));
    TypeName("  Lathe 2  ");
    // The list already holds the trimmed name before OK.
    EXPECT_EQ(dialog->List().Name(0), "Lathe 2");
    Click(dialog->cmdOK);
    EXPECT_EQ(Saved().machines[1].name, "Lathe 2");
    EXPECT_EQ(ItemTexts(form->mnuCommDownload), QStringList{"To: Lathe 2"});
}

// Brackets typed into a name are kept and come back from the file whole, in the menus too;
// a line break pasted into it is refused, and the operator is told why.
TEST_F(MachineListDialogTest, BracketsAreTypedAndSavedALineBreakIsRefused)
{
    Open(Machines({{'D', "Mill"}}));
    TypeName("Mill [3]");
    QTest::keyClick(Editor(), Qt::Key_Return);  // finishes the name, adds no line end
    EXPECT_EQ(Editor()->text(), "Mill [3]");
    EXPECT_TRUE(dialogs.calls.empty());

    // A paste with a line break is refused as a whole: the text stays as it was.
    QGuiApplication::clipboard()->setText("Lathe\n2");
    QTest::keyClick(Editor(), Qt::Key_End);
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor()->text(), "Mill [3]");
    // processEvents runs before the check so that a message posted for later is counted too.
    QApplication::processEvents();
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("line break")) << dialogs.Messages()[0].toStdString();

    Click(dialog->cmdOK);
    EXPECT_EQ(Saved().machines[1].name, "Mill [3]");
    EXPECT_EQ(ItemTexts(form->mnuConfigEdit), QStringList{"Mill [3]"});
}

TEST_F(MachineListDialogTest, ReorderingMovesEachMachineWithItsSettings)
{
    MachineTable table = Machines({{'D', "Alpha"}, {'U', "Bravo"}, {'B', "Charlie"}});
    // Charlie gets settings of its own, so a mix-up between records would show in the whole-record
    // comparisons below.
    table.machines[3].speed = 9600;
    table.machines[3].downloadDir = "/nc/charlie";
    table.machines[3].triggers[DownloadStart] = "\x12";
    Open(table);

    // Selects Charlie; two Move Up take it to the top, and the selection goes with it.
    ClickRow(2);
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 2);
    Click(dialog->cmdMoveUp);
    Click(dialog->cmdMoveUp);
    EXPECT_EQ(GridTexts(*dialog), (QStringList{"Charlie", "Alpha", "Bravo"}));
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 0);
    // The arrow keys move the selection; Move Down takes Alpha below Bravo.
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 1);
    Click(dialog->cmdMoveDown);
    EXPECT_EQ(GridTexts(*dialog), (QStringList{"Charlie", "Bravo", "Alpha"}));
    Click(dialog->cmdOK);

    const MachineTable saved = Saved();
    ASSERT_EQ(saved.machineCount, 4);
    // Whole records are compared, so each machine's settings moved with its name.
    EXPECT_EQ(saved.machines[1], table.machines[3]);
    EXPECT_EQ(saved.machines[2], table.machines[2]);
    EXPECT_EQ(saved.machines[3], table.machines[1]);
    EXPECT_EQ(ItemTexts(form->mnuConfigEdit), (QStringList{"Charlie", "Bravo", "Alpha"}));
    // Charlie (B) and Alpha (D) are offered for download, Charlie and Bravo (U) for upload.
    EXPECT_EQ(ItemTexts(form->mnuCommDownload), (QStringList{"To: Charlie", "To: Alpha"}));
    EXPECT_EQ(ItemTexts(form->mnuCommUpload), (QStringList{"From: Charlie", "From: Bravo"}));
}

TEST_F(MachineListDialogTest, MoveUpOnTheFirstRowAndMoveDownOnTheLastDoNothing)
{
    Open(Machines({{'D', "Alpha"}, {'D', "Bravo"}}));
    // The first row is selected on opening, so this Move Up has nothing to do.
    Click(dialog->cmdMoveUp);
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 0);
    ClickRow(1);
    Click(dialog->cmdMoveDown);
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 1);
    EXPECT_EQ(GridTexts(*dialog), (QStringList{"Alpha", "Bravo"}));
    EXPECT_EQ(dialog->List().Name(0), "Alpha");
}

TEST_F(MachineListDialogTest, DeletingTheOnlyMachineShowsThePromptAndOkSavesTheTerminalEntryAlone)
{
    Open(Machines({{'B', "Mill"}}));
    Click(dialog->cmdDelete);
    EXPECT_EQ(GridTexts(*dialog), QStringList{kPrompt});
    for (QPushButton* button : {dialog->cmdMoveUp, dialog->cmdMoveDown, dialog->cmdAdd, dialog->cmdDelete})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    // Unlike on first run, OK stays enabled with only the prompt showing, and saves the terminal
    // entry alone.
    EXPECT_TRUE(dialog->cmdOK->isEnabled());

    Click(dialog->cmdOK);
    const MachineTable saved = Saved();
    EXPECT_EQ(saved.machineCount, 1);
    EXPECT_EQ(saved.machines[0], DefaultTerminalEntry());
    // With no machines, the machine menus are emptied and disabled.
    EXPECT_FALSE(form->mnuConfigEdit->isEnabled());
    EXPECT_TRUE(form->mnuConfigEdit->actions().isEmpty());
    EXPECT_FALSE(form->mnuCommDownload->isEnabled());
    EXPECT_FALSE(form->mnuCommUpload->isEnabled());
}

TEST_F(MachineListDialogTest, DeleteKeepsTheSelectionOnTheNextMachine)
{
    Open(Machines({{'D', "Alpha"}, {'D', "Bravo"}, {'D', "Charlie"}}));
    ClickRow(1);
    // Deleting a middle row selects the row that took its place, here Charlie at row 1.
    Click(dialog->cmdDelete);
    EXPECT_EQ(GridTexts(*dialog), (QStringList{"Alpha", "Charlie"}));
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 1);
    Click(dialog->cmdDelete);  // the last row: the selection moves up
    EXPECT_EQ(GridTexts(*dialog), QStringList{"Alpha"});
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 0);
    EXPECT_TRUE(Editor()->hasFocus());
}

TEST_F(MachineListDialogTest, FortyEightMachinesDisableAdd)
{
    // 47 machines plus one Add make 48, the most the dialog lets the grid hold.
    Open(ManyMachines(47, 'D'));
    EXPECT_TRUE(dialog->cmdAdd->isEnabled());
    Click(dialog->cmdAdd);
    EXPECT_EQ(dialog->MachineGrid->rowCount(), 48);
    EXPECT_FALSE(dialog->cmdAdd->isEnabled());
    // The new last row is in sight.
    const QTableWidget* grid = dialog->MachineGrid;
    // The added row was scrolled into view.
    EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualItemRect(grid->item(47, 0))));

    // Typing a name does not enable Add at 48 rows; deleting one does.
    QTest::keyClicks(Editor(), "M48");
    EXPECT_FALSE(dialog->cmdAdd->isEnabled());
    ClickRow(47);
    Click(dialog->cmdDelete);
    EXPECT_EQ(dialog->MachineGrid->rowCount(), 47);
    EXPECT_TRUE(dialog->cmdAdd->isEnabled());
    // Back to 48 rows, so Add is disabled again.
    Click(dialog->cmdAdd);
    Click(dialog->cmdAdd);  // disabled: no 49th row
    EXPECT_EQ(dialog->MachineGrid->rowCount(), 48);
    EXPECT_EQ(dialog->List().RowCount(), 48);
}

TEST_F(MachineListDialogTest, CancelEscAndTheCloseBoxLeaveFileAndMenusAsTheyWere)
{
    // Three ways to dismiss the dialog. Each loop turn opens a fresh window and dialog, renames,
    // adds and moves rows, then dismisses.
    const std::function<void(MachineListDialog&)> ways[] = {
        [](MachineListDialog& d) { QTest::mouseClick(d.cmdCancel, Qt::LeftButton); },
        [](MachineListDialog& d) { QTest::keyClick(d.CellEditor(), Qt::Key_Escape); },
        [](MachineListDialog& d) { d.close(); },
    };
    for (const auto& cancel : ways) {
        Open(Machines({{'D', "Alpha"}, {'B', "Bravo"}}));
        const QByteArray before = ReadFile("tessel.tesselcfg");
        TypeName("Renamed");
        Click(dialog->cmdAdd);
        QTest::keyClicks(Editor(), "New");
        ClickRow(1);
        Click(dialog->cmdMoveUp);
        cancel(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(ReadFile("tessel.tesselcfg"), before);
        // 3 counts the terminal entry and the two machines as they were before the edits.
        EXPECT_EQ(form->machineTable.machineCount, 3);
        EXPECT_EQ(form->machineTable.machines[1].name, "Alpha");
        EXPECT_EQ(ItemTexts(form->mnuConfigEdit), (QStringList{"Alpha", "Bravo"}));
        EXPECT_EQ(ItemTexts(form->mnuCommDownload), (QStringList{"To: Alpha", "To: Bravo"}));
        // The dialog is destroyed before the window it belongs to.
        dialog.reset();
        form.reset();
    }
}

TEST_F(MachineListDialogTest, AFailedSaveIsShownAndChangesNothing)
{
    Open(Machines({{'D', "Alpha"}}));
    // The configuration file's folder is a plain file: nothing can be written there.
    WriteFile("blocked", "not a folder");
    // Pointing the window at a path under a plain file makes the save fail there.
    form->configPath = Path("blocked/tessel.tesselcfg");
    TypeName("Renamed");
    Click(dialog->cmdOK);

    // The failure is reported once, naming the path the save tried.
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains("blocked/tessel.tesselcfg"));
    EXPECT_TRUE(dialog->isVisible());  // the edits are still there to try again or cancel
    EXPECT_EQ(dialog->List().Name(0), "Renamed");
    EXPECT_EQ(form->machineTable.machines[1].name, "Alpha");
    EXPECT_EQ(ItemTexts(form->mnuConfigEdit), QStringList{"Alpha"});
    EXPECT_TRUE(form->mnuConfigEdit->isEnabled());
}

TEST_F(MachineListDialogTest, OkResetsAChosenTransfer)
{
    Open(Machines({{'D', "Alpha"}, {'D', "Bravo"}}));
    WriteFile("part.nc", "G0 X0\r\n");
    // The queued answer is the file the Download command asks for; triggering entry 1 chooses a
    // download to Bravo.
    dialogs.answers.push_back(Path("part.nc"));
    form->mnuCommDownload->actions().at(1)->trigger();
    ASSERT_EQ(form->lblMachine->text(), "Bravo");
    ASSERT_EQ(form->session->Direction(), TransferDirection::Download);

    ClickRow(1);
    Click(dialog->cmdMoveUp);  // Bravo is record 1 now, where Alpha was
    Click(dialog->cmdOK);
    // After OK, the session has no direction, the machine label is empty and Go is disabled.
    EXPECT_EQ(form->session->Direction(), TransferDirection::None);
    EXPECT_TRUE(form->lblMachine->text().isEmpty());
    EXPECT_FALSE(form->cmdGo->isEnabled());
}

TEST_F(MachineListDialogTest, TwoTesselsOnOneFileKeepEachOthersMachines)
{
    // Both windows are started on the same file. The other adds Bravo and saves first, with no
    // question because its state matches the file.
    Open(Machines({{'D', "Alpha"}}));
    // A second Tessel on the same file adds a machine and saves first.
    std::unique_ptr<MainWindow> other = Start();
    {
        std::unique_ptr<MachineListDialog> list = other->CreateMachineListDialog();
        list->show();
        QApplication::setActiveWindow(list.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
        Click(list->cmdAdd);
        ASSERT_NE(list->CellEditor(), nullptr);
        QTest::keyClicks(list->CellEditor(), "Bravo");
        Click(list->cmdOK);
        ASSERT_EQ(list->result(), QDialog::Accepted);
    }
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // The terminal entry, Alpha and Bravo.
    ASSERT_EQ(Saved().machineCount, 3);
    EXPECT_TRUE(dialogs.calls.empty());

    // This one adds its own: asked, and Reload (the first button) keeps both.
    Click(dialog->cmdAdd);
    TypeName("Charlie");
    Click(dialog->cmdOK);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // This window's state predates the other's save, so OK asks once, with the text
    // ConfigChangedText gives for the path.
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, DialogsRecorder::Kind::Choose);
    EXPECT_EQ(dialogs.calls[0].text, ConfigChangedText(Path("tessel.tesselcfg")));
    EXPECT_EQ(dialogs.calls[0].answer, "Reload");
    const MachineTable saved = Saved();
    // The merge keeps this window's Charlie after Alpha and puts the other's Bravo last.
    ASSERT_EQ(saved.machineCount, 4);
    EXPECT_EQ(saved.machines[1].name, "Alpha");
    EXPECT_EQ(saved.machines[2].name, "Charlie");
    EXPECT_EQ(saved.machines[3].name, "Bravo");
    EXPECT_EQ(ItemTexts(form->mnuCommDownload), (QStringList{"To: Alpha", "To: Charlie", "To: Bravo"}));

    // The other's terminal now opens its port, which saves its table: it is asked too, and
    // Cancel leaves the file as it is.
    dialogs.choices = {2};
    // The other's state predates this window's save, so it is asked too; Cancel writes nothing
    // (-1), leaves four records and shows no message.
    EXPECT_EQ(other->MakeTerminalHost().saveTable(), -1);
    EXPECT_EQ(dialogs.calls.back().answer, "Cancel");
    EXPECT_EQ(Saved().machineCount, 4);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(MachineListDialogTest, TheLanguageFileReplacesCaptionsAndThePrompt)
{
    // Each numbered line replaces one caption or the prompt, as the checks below pair them.
    WriteFile("tessel.lan",
              "278,Maschinenliste\r\n"
              "52,Gut\r\n"
              "53,Abbrechen\r\n"
              "65,Hoch\r\n"
              "66,Runter\r\n"
              "67,Neu\r\n"
              "68,Weg\r\n"
              "101,<Name der ersten Maschine>\r\n");
    Open(Machines({}));
    EXPECT_EQ(dialog->windowTitle(), "Maschinenliste");
    EXPECT_EQ(dialog->cmdOK->text(), "Gut");
    EXPECT_EQ(dialog->cmdCancel->text(), "Abbrechen");
    EXPECT_EQ(dialog->cmdMoveUp->text(), "Hoch");
    EXPECT_EQ(dialog->cmdMoveDown->text(), "Runter");
    EXPECT_EQ(dialog->cmdAdd->text(), "Neu");
    EXPECT_EQ(dialog->cmdDelete->text(), "Weg");
    EXPECT_EQ(GridTexts(*dialog), QStringList{"<Name der ersten Maschine>"});
}

// From the main window's menu: Configure > Machine List..., add a machine, OK; the machine
// menus offer it and choosing it from Download makes it the machine of the transfer.
TEST_F(MainWindowTest, MachineListFromTheMenuAddsAMachineTheMenusOffer)
{
    WriteConfig(Machines({{'B', "Mill"}}));
    auto form = Start();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(form->mnuMachineList->isEnabled());

    bool driven = false;
    // The dialog opened from the menu runs modally and blocks this code, so the timer drives it
    // from inside the modal loop, polling every 10 ms until it is visible.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* list = qobject_cast<MachineListDialog*>(QApplication::activeModalWidget());
        if (!list || !list->isVisible())
            return;
        // Stopped first so the dialog is driven only once.
        driver.stop();
        driven = true;
        // The dialog opened from the menu belongs to the main window.
        EXPECT_EQ(list->parentWidget(), form.get());
        QTest::mouseClick(list->cmdAdd, Qt::LeftButton);
        QTest::keyClicks(list->CellEditor(), "Lathe");
        QTest::mouseClick(list->cmdOK, Qt::LeftButton);
    });
    driver.start();

    form->mnuConfigure->popup(form->mapToGlobal(QPoint(0, 0)));
    ASSERT_EQ(QApplication::activePopupWidget(), form->mnuConfigure);
    // M picks the menu entry by its accelerator. The wait that follows allows up to 10 seconds for
    // the driver to have run and the modal dialog to have closed.
    QTest::keyClick(form->mnuConfigure, Qt::Key_M);  // "&Machine List...", shown modally
    ASSERT_TRUE(QTest::qWaitFor([&] { return driven && !QApplication::activeModalWidget(); }, 10000));

    EXPECT_EQ(ItemTexts(form->mnuConfigEdit), (QStringList{"Mill", "Lathe"}));
    EXPECT_EQ(ItemTexts(form->mnuCommDownload), (QStringList{"To: Mill", "To: Lathe"}));
    // A new machine downloads only until its settings say otherwise.
    EXPECT_EQ(ItemTexts(form->mnuCommUpload), QStringList{"From: Mill"});
    EXPECT_TRUE(form->mnuCommDownload->isEnabled());

    WriteFile("part.ncc", "G0 X0\r\n");
    dialogs.answers.push_back(Path("part.ncc"));
    // Entry 1 is Lathe; the queued answer is the file to send.
    form->mnuCommDownload->actions().at(1)->trigger();
    EXPECT_EQ(form->lblMachine->text(), "Lathe");
    EXPECT_EQ(form->machineTable.machines[form->machineTable.currentMachine].name, "Lathe");
    // Go is enabled once a machine and a file are chosen.
    EXPECT_TRUE(form->cmdGo->isEnabled());
}
