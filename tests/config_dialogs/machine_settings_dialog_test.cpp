// The machine settings dialog driven as an operator drives it: typing into edits, picking
// list items with the keyboard, clicking check boxes and buttons, tabbing through the
// trigger edits. Message boxes and the folder picker go to the Dialogs recorder.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/dialogs/MachineSettingsDialog.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/widgets/HelpKey.h"
#include "tessel/platform/widgets/HelpWindow.h"
#include "tests/support/DialogsRecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>

using namespace tessel;

namespace {

MachineConfig Mill()
{
    MachineConfig m = NewMachineConfig();
    m.capability = 'B';
    m.name = "Mill";
    m.downloadExt = ".nc";
    m.uploadExt = ".nc";
    m.downloadDir = "/shop/out";
    m.port = 2;
    m.speed = 4800;
    m.dataBits = 7;
    m.stopBits = 2;
    m.parity = 2;
    m.handshake = 2;
    m.triggers[DownloadReady] = "READY\r";
    return m;
}

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageTable();
        scoped = std::make_unique<ScopedDialogs>(dialogs);
    }
    void TearDown() override
    {
        dialog.reset();
        scoped.reset();
        ClearMessageTable();
    }

    // Shows the dialog on `record` and makes it the active window, as a modal showing would.
    void Open(MachineConfig record, bool languageLoaded = false)
    {
        machine = record;
        stored = record;
        MachineSettingsContext context;
        context.languageLoaded = languageLoaded;
        dialog = std::make_unique<MachineSettingsDialog>(machine, context);
        dialog->setWindowTitle(QString::fromLatin1(machine.name));
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Toggles a check box from the keyboard, as Tab and Space do.
    void Toggle(QAbstractButton* box)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    }
    // Brings a page to the front; its layout is done before the operator can click on it.
    void Page(QWidget* page)
    {
        dialog->PageControl1->setCurrentWidget(page);
        QApplication::processEvents();
    }

    // Replaces the text of an edit the way an operator does: select all, type.
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // Types characters as a keyboard layout delivers them, letters beyond ASCII included.
    void TypeCharacters(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Picks a list item with the keyboard: Home goes to the first item, Down moves on.
    void Pick(QComboBox* list, int index)
    {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentIndex(), index);
    }

    bool Accepted() const { return !dialog->isVisible() && dialog->result() == QDialog::Accepted; }
    bool StillOpen() const { return dialog->isVisible(); }

    DialogsRecorder dialogs;
    std::unique_ptr<ScopedDialogs> scoped;
    MachineConfig machine;
    MachineConfig stored;
    std::unique_ptr<MachineSettingsDialog> dialog;
};

TEST_F(SettingsDialogTest, DesignedForm)
{
    Open(Mill());
    EXPECT_EQ(dialog->windowTitle(), "Mill");
    EXPECT_TRUE(dialog->windowFlags() & Qt::Tool);
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());   // not resizable
    EXPECT_EQ(HelpContextOf(dialog->txtDReady), 250);
    ASSERT_EQ(dialog->PageControl1->count(), 4);
    const QStringList pages = {"File Specifications", "Communication", "Data Specifications", "Filters"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dialog->PageControl1->tabText(i), pages[i]);
    EXPECT_EQ(dialog->PageControl1->currentIndex(), 0);
    EXPECT_FALSE(dialog->cmdOK->isDefault());
    EXPECT_EQ(dialog->cboxSpeed->count(), 12);
    EXPECT_EQ(dialog->cboxSpeed->itemText(7), "14400");
    EXPECT_EQ(dialog->cboxPort->itemText(8), "COM 9");
    EXPECT_EQ(dialog->cboxHandshake->itemText(3), "Xon/Xoff/HW");
    EXPECT_EQ(dialog->cboxProtocol->itemText(2), "Xmodem CRC");
    EXPECT_EQ(dialog->txtExtDn->maxLength(), 12);
    EXPECT_EQ(dialog->txtDirDn->maxLength(), 200);
    EXPECT_EQ(dialog->txtDelay->maxLength(), 5);
    EXPECT_EQ(dialog->txtLength->maxLength(), 1);
    for (QLineEdit* edit : dialog->triggerEdits)
        EXPECT_FALSE(edit->hasFrame());
    for (QComboBox* list : dialog->findChildren<QComboBox*>())
        EXPECT_FALSE(list->isEditable()) << list->objectName().toStdString();
    EXPECT_EQ(dialog->pictures->currentWidget(), dialog->picNone);
    // Without a port map the device line is not shown.
    EXPECT_FALSE(dialog->cmdDevice->isVisible());
}

TEST_F(SettingsDialogTest, ShowsTheStoredRecord)
{
    Open(Mill());
    EXPECT_TRUE(dialog->cbDownLoad->isChecked());
    EXPECT_TRUE(dialog->cbUpLoad->isChecked());
    EXPECT_EQ(dialog->txtDirDn->text(), "/shop/out");
    EXPECT_EQ(dialog->cboxPort->currentText(), "COM 2");
    EXPECT_EQ(dialog->cboxSpeed->currentText(), "4800");
    EXPECT_EQ(dialog->cboxDBits->currentText(), "7");
    EXPECT_EQ(dialog->cboxParity->currentText(), "Even");
    EXPECT_EQ(dialog->cboxHandshake->currentText(), "Hardware");
    EXPECT_EQ(dialog->txtDReady->text(), "READY^M");   // a stored CR shows as ^M
    EXPECT_EQ(dialog->txtDelay->text(), "0");
    EXPECT_TRUE(dialog->cboxDBits->isEnabled());
}

TEST_F(SettingsDialogTest, SpeedNotInTheListShowsNoneAndOkKeepsIt)
{
    MachineConfig m = Mill();
    m.speed = 4801;
    Open(m);
    EXPECT_EQ(dialog->cboxSpeed->currentIndex(), -1);
    EXPECT_EQ(dialog->cboxSpeed->currentText(), "");
    Click(dialog->cmdOK);
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(machine, stored);   // OK without a change changes nothing
}

TEST_F(SettingsDialogTest, CapabilityFromTheCheckBoxes)
{
    const struct { bool clickDown, clickUp; char stored; } cases[] = {
        {false, true, 'D'}, {true, false, 'U'}, {true, true, 'X'}, {false, false, 'B'},
    };
    for (const auto& c : cases) {
        Open(Mill());
        if (c.clickDown)
            Click(dialog->cbDownLoad);
        if (c.clickUp)
            Click(dialog->cbUpLoad);
        Click(dialog->cmdOK);
        ASSERT_TRUE(Accepted());
        EXPECT_EQ(machine.capability, c.stored);
    }
}

TEST_F(SettingsDialogTest, ExtensionsGetTheirLeadingDot)
{
    Open(Mill());
    Type(dialog->txtExtDn, "tap");
    Type(dialog->txtExtUp, "");
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.downloadExt, ".tap");
    EXPECT_EQ(dialog->txtExtDn->text(), ".tap");
    EXPECT_EQ(machine.uploadExt, "");

    Open(Mill());
    Type(dialog->txtExtDn, ".NC");
    Click(dialog->cmdOK);
    EXPECT_EQ(machine.downloadExt, ".NC");
}

TEST_F(SettingsDialogTest, XmodemWithHardwareHandshakeIsAccepted)
{
    Open(Mill());
    Page(dialog->tabComm);
    Pick(dialog->cboxProtocol, 2);   // Xmodem CRC, handshaking stays Hardware
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.protocol, 2);
    EXPECT_EQ(machine.handshake, 2);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

TEST_F(SettingsDialogTest, XmodemWithSoftwareHandshakeIsRefusedAndNothingIsWritten)
{
    Open(Mill());
    Page(dialog->tabComm);
    Type(dialog->txtExtDn, "tap");
    Pick(dialog->cboxProtocol, 2);
    Pick(dialog->cboxHandshake, 3);   // Xon/Xoff/HW
    Click(dialog->cmdOK);
    EXPECT_TRUE(StillOpen());
    EXPECT_EQ(dialogs.Messages(), QStringList{"Software handshake is not allowed when using XModem protocol"});
    EXPECT_EQ(machine, stored);
    EXPECT_EQ(dialog->txtExtDn->text(), "tap");   // not even the dot was added

    // The operator changes the handshaking and presses OK again.
    Pick(dialog->cboxHandshake, 0);
    Click(dialog->cmdOK);
    EXPECT_TRUE(Accepted());
    EXPECT_EQ(machine.handshake, 0);
}

TEST_F(SettingsDialogTest, Xmodem1KDisablesTheLineBitsAndStoresEightOneNone)
{
    Open(Mill());
    Page(dialog->tabComm);
    Pick(dialog->cboxProtocol, 3);
    EXPECT_FALSE(dialog->cboxDBits->isEnabled());
    EXPECT_FALSE(dialog->cboxSBits->isEnabled());
    EXPECT_FALSE(dialog->cboxParity->isEnabled());
    EXPECT_EQ(dialog->cboxDBits->currentText(), "7");   // the lists still show 7, 2, Even
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.dataBits, 8);
    EXPECT_EQ(machine.stopBits, 1);
    EXPECT_EQ(machine.parity, 0);

    Open(machine);
    Page(dialog->tabComm);
    Pick(dialog->cboxProtocol, 0);
    EXPECT_TRUE(dialog->cboxDBits->isEnabled());
    EXPECT_TRUE(dialog->cboxParity->isEnabled());
}

TEST_F(SettingsDialogTest, ListsStoreTheirValues)
{
    Open(Mill());
    Page(dialog->tabComm);
    Pick(dialog->cboxPort, 4);
    Pick(dialog->cboxSpeed, 11);
    Pick(dialog->cboxDBits, 3);
    Pick(dialog->cboxSBits, 0);
    Pick(dialog->cboxParity, 1);
    Page(dialog->tabData);
    Pick(dialog->cboxEOB, 2);
    Pick(dialog->cboxCharCode, 1);
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.port, 5);
    EXPECT_EQ(machine.speed, 115200);
    EXPECT_EQ(machine.dataBits, 8);
    EXPECT_EQ(machine.stopBits, 1);
    EXPECT_EQ(machine.parity, 1);
    EXPECT_EQ(machine.eob, 2);
    EXPECT_EQ(machine.charCode, 1);
}

TEST_F(SettingsDialogTest, NumberEditsTakeDigitsOnly)
{
    Open(Mill());
    Page(dialog->tabComm);
    Type(dialog->txtDelay, "1x2-5 0");
    EXPECT_EQ(dialog->txtDelay->text(), "1250");
    Page(dialog->tabData);
    Type(dialog->txtLength, "a7b8");
    EXPECT_EQ(dialog->txtLength->text(), "7");   // one digit only
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.blockDelay, 1250);
    EXPECT_EQ(machine.leaderFeet, 7);

    Open(machine);
    Page(dialog->tabComm);
    Type(dialog->txtDelay, "");
    Page(dialog->tabData);
    Type(dialog->txtLength, "");
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.blockDelay, 0);
    EXPECT_EQ(machine.leaderFeet, 0);
}

TEST_F(SettingsDialogTest, TriggersAndFiltersInCaretNotation)
{
    Open(Mill());
    Page(dialog->tabData);
    Type(dialog->txtDStart, "%^M^J");
    Type(dialog->txtDReady, "GO^j");
    Type(dialog->txtUEnd, "^T");
    Page(dialog->tabFilters);
    Type(dialog->txtCFilterDn, "^[()");
    Toggle(dialog->cboxDComments);
    Toggle(dialog->cboxUNulls);
    Page(dialog->tabData);
    Toggle(dialog->cboxLeader);
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.triggers[DownloadStart], QByteArray("%\r\n"));
    EXPECT_EQ(machine.triggers[DownloadStart].size(), 3);
    EXPECT_EQ(machine.triggers[DownloadReady], QByteArray("GO\n"));
    EXPECT_EQ(machine.triggers[UploadEnd], QByteArray("\x14"));
    EXPECT_EQ(machine.downFilterChars, QByteArray("\x1b()"));
    EXPECT_EQ(machine.downComments, 1);
    EXPECT_EQ(machine.upNulls, 1);
    EXPECT_EQ(machine.punchLeader, 1);
    EXPECT_EQ(machine.punchTrailer, 0);
}

TEST_F(SettingsDialogTest, LoneCaretIsRefusedNamingTheField)
{
    Open(Mill());
    Page(dialog->tabData);
    Type(dialog->txtUReady, "GO^");
    Page(dialog->tabFiles);
    Click(dialog->cmdOK);
    EXPECT_TRUE(StillOpen());
    EXPECT_EQ(machine, stored);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("Upload Ready: ")) << dialogs.Messages()[0].toStdString();
    // The page with the fault comes to the front, the cursor in the edit.
    EXPECT_EQ(dialog->PageControl1->currentWidget(), dialog->tabData);
    EXPECT_TRUE(dialog->txtUReady->hasFocus());
}

TEST_F(SettingsDialogTest, CharactersBeyondOneByteCannotBeTyped)
{
    Open(Mill());
    Page(dialog->tabData);
    Type(dialog->txtDStart, "");
    // A, euro sign, B, e acute, typed as a keyboard layout delivers them.
    TypeCharacters(dialog->txtDStart, QString::fromUtf8("A\xe2\x82\xac" "B\xc3\xa9"));
    EXPECT_EQ(dialog->txtDStart->text(), QString::fromUtf8("AB\xc3\xa9"));
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.triggers[DownloadStart], QByteArray("AB\xe9"));
}

TEST_F(SettingsDialogTest, TriggerFocusShowsWhoSendsAndTheHint)
{
    Open(Mill());
    Page(dialog->tabData);
    dialog->txtDStart->setFocus();
    EXPECT_EQ(dialog->pictures->currentWidget(), dialog->picDown);
    EXPECT_EQ(dialog->lblHint->text(), "Character(s) sent to machine controller to tell it to start receiving data");
    QTest::keyClick(dialog->txtDStart, Qt::Key_Tab);   // on to Download Ready
    ASSERT_TRUE(dialog->txtDReady->hasFocus());
    EXPECT_EQ(dialog->pictures->currentWidget(), dialog->picUp);
    EXPECT_EQ(dialog->lblHint->text(), "Character(s) sent by machine controller when ready to receive data");
    const struct { QLineEdit* edit; QLabel* picture; const char* hint; } upload[] = {
        {dialog->txtUStart, dialog->picDown,
         "Character(s) sent to machine controller when computer is ready to receive uploaded data"},
        {dialog->txtUEnd, dialog->picUp,
         "Character(s) sent by machine controller when it has finished uploading data"},
    };
    for (const auto& u : upload) {
        u.edit->setFocus();
        EXPECT_EQ(dialog->pictures->currentWidget(), u.picture);
        EXPECT_EQ(dialog->lblHint->text(), u.hint);
    }
    dialog->cboxLeader->setFocus();   // leaving the trigger edits
    EXPECT_EQ(dialog->pictures->currentWidget(), dialog->picNone);
    EXPECT_EQ(dialog->lblHint->text(), "");
}

TEST_F(SettingsDialogTest, BrowseOkPutsTheFolderCancelLeavesTheEdit)
{
    Open(Mill());
    dialogs.answers = {QString(), "/shop/programs/lathe"};
    Click(dialog->cmdBrowseDn);
    EXPECT_EQ(dialog->txtDirDn->text(), "/shop/out");
    Click(dialog->cmdBrowseUp);
    EXPECT_EQ(dialog->txtDirUp->text(), "/shop/programs/lathe");
    ASSERT_EQ(dialogs.calls.size(), 2u);
    const FolderRequest& asked = dialogs.calls[1].folder;
    EXPECT_EQ(asked.caption, "Browse");
    EXPECT_EQ(asked.okCaption, "OK");
    EXPECT_EQ(asked.cancelCaption, "Cancel");
    EXPECT_EQ(asked.startFolder, "");   // the picker opens where the program runs
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.uploadDir, "/shop/programs/lathe");
    EXPECT_EQ(machine.downloadDir, "/shop/out");
}

// The edits' limits are limits on typing: a value the file holds is shown and saved whole,
// and so is a folder the picker gives, unless the operator edits that field.
TEST_F(SettingsDialogTest, ValuesLongerThanTheTypingLimitsAreKeptWhole)
{
    MachineConfig m = Mill();
    m.downloadDir = "/" + QByteArray(227, 'd');
    m.uploadDir = "/" + QByteArray(250, 'u');
    m.downloadExt = ".abcdefghijklmnop";
    m.uploadExt = ".tap";
    m.blockDelay = 123456;
    Open(m);
    EXPECT_EQ(dialog->txtDirDn->text().size(), 228);
    EXPECT_EQ(dialog->txtExtDn->text(), ".abcdefghijklmnop");
    EXPECT_EQ(dialog->txtDelay->text(), "123456");
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine, stored);

    // Edited, the field stores what the operator left in it; a short field still takes no
    // more than its limit typed.
    Open(m);
    dialog->txtDirUp->setFocus();
    QTest::keyClick(dialog->txtDirUp, Qt::Key_End);
    QTest::keyClick(dialog->txtDirUp, Qt::Key_Backspace);
    Type(dialog->txtExtUp, "abcdefghijklmnopq");
    EXPECT_EQ(dialog->txtExtUp->text(), "abcdefghijkl");
    const QString longFolder = "/" + QString(220, 'p');
    dialogs.answers = {longFolder};
    Click(dialog->cmdBrowseDn);
    EXPECT_EQ(dialog->txtDirDn->text(), longFolder);
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.uploadDir, "/" + QByteArray(249, 'u'));
    EXPECT_EQ(machine.uploadExt, ".abcdefghijkl");
    EXPECT_EQ(machine.downloadDir, longFolder.toLatin1());
    EXPECT_EQ(machine.blockDelay, 123456);
    EXPECT_TRUE(dialogs.Messages().isEmpty());
}

// Any folder the picker shows can be saved, and comes back from the file as the same folder.
TEST_F(SettingsDialogTest, AFolderWithAnyCharacterIsSavedAndReadBack)
{
    const QString picked = QString::fromUtf8("/home/user/Cz\xC4\x99\xC5\x9B""ci");   // Części
    const QString typed = QString::fromUtf8("/srv/\xC5\x81\xC3\xB3""d\xC5\xBA");    // Łódź
    Open(Mill());
    dialogs.answers = {picked};
    Click(dialog->cmdBrowseDn);
    Type(dialog->txtDirUp, "");
    TypeCharacters(dialog->txtDirUp, typed);
    EXPECT_EQ(dialog->txtDirUp->text(), typed);
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join('\n').toStdString();
    MachineConfig expected = stored;
    expected.downloadDir = picked.toUtf8();
    expected.uploadDir = typed.toUtf8();
    EXPECT_EQ(machine, expected);

    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    table.machines[1] = machine;
    table.machineCount = 2;
    MachineTable read;
    CountingConfigReporter reporter;
    ASSERT_EQ(ReadConfigBytes(FormatConfigFile(table), read, reporter), 2);
    EXPECT_EQ(read.machines[1], machine);
    Open(read.machines[1]);
    EXPECT_EQ(dialog->txtDirDn->text(), picked);
    EXPECT_EQ(dialog->txtDirUp->text(), typed);
}

TEST_F(SettingsDialogTest, CancelEscAndTheCloseBoxWriteNothing)
{
    const std::function<void(MachineSettingsDialog&)> closers[] = {
        [this](MachineSettingsDialog& d) { Click(d.cmdCancel); },
        [](MachineSettingsDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](MachineSettingsDialog& d) { d.close(); },
    };
    for (const auto& closeIt : closers) {
        Open(Mill());
        Type(dialog->txtExtDn, "tap");
        Click(dialog->cbUpLoad);
        Page(dialog->tabComm);
        Pick(dialog->cboxSpeed, 0);
        closeIt(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(machine, stored);
    }
}

TEST_F(SettingsDialogTest, EnterInAnEditDoesNotPressOk)
{
    Open(Mill());
    Type(dialog->txtExtDn, "tap");
    QTest::keyClick(dialog->txtExtDn, Qt::Key_Return);
    EXPECT_TRUE(StillOpen());
    EXPECT_EQ(machine, stored);
}

TEST_F(SettingsDialogTest, LanguageFileReplacesCaptionsHintsAndItemsNotValues)
{
    LoadLanguageBytes("52,Weiter\r\n53,Abbruch\r\n54,Suchen\r\n76,Verbindung\r\n151,Ungerade\r\n"
                      "155,Hardware-Quittung\r\n160,X-1K\r\n285,Senden\r\n282,Bereit:\r\n351,Maschine bereit\r\n"
                      "293,Zeichen:\r\n304,Baudrate\r\n");
    MachineConfig m = Mill();
    m.parity = 1;
    Open(m, true);
    EXPECT_EQ(dialog->cmdOK->text(), "Weiter");
    EXPECT_EQ(dialog->cmdCancel->text(), "Abbruch");
    EXPECT_EQ(dialog->cmdBrowseDn->text(), "Suchen");
    EXPECT_EQ(dialog->cmdBrowseUp->text(), "Suchen");
    EXPECT_EQ(dialog->PageControl1->tabText(1), "Verbindung");
    EXPECT_EQ(dialog->PageControl1->tabText(0), "File Specifications");
    EXPECT_EQ(dialog->cbDownLoad->text(), "Senden");
    EXPECT_EQ(dialog->lblTrigDownload->text(), "Senden");
    EXPECT_EQ(dialog->lblTrigRows[1]->text(), "Bereit:");
    EXPECT_EQ(dialog->lblCharsDn->text(), "Zeichen:");
    EXPECT_EQ(dialog->lblCharsUp->text(), "Zeichen:");
    EXPECT_EQ(dialog->boxSpeed->title(), "Baudrate");
    EXPECT_EQ(dialog->cboxParity->currentText(), "Ungerade");
    EXPECT_EQ(dialog->cboxHandshake->currentText(), "Hardware-Quittung");
    EXPECT_EQ(dialog->cboxProtocol->itemText(3), "X-1K");
    EXPECT_EQ(dialog->windowTitle(), "Mill");   // the caption is the machine's name
    EXPECT_EQ(dialog->cboxSpeed->itemText(0), "110");
    Page(dialog->tabData);
    dialog->txtDReady->setFocus();
    EXPECT_EQ(dialog->lblHint->text(), "Maschine bereit");

    // The Browse picker gets the translated captions.
    dialogs.answers = {QString()};
    Click(dialog->cmdBrowseDn);
    EXPECT_EQ(dialogs.calls[0].folder.caption, "Suchen");
    EXPECT_EQ(dialogs.calls[0].folder.okCaption, "Weiter");
    EXPECT_EQ(dialogs.calls[0].folder.cancelCaption, "Abbruch");

    // Translated items keep their stored numbers; a lone-caret refusal names the field in the
    // form's own words.
    Type(dialog->txtDReady, "^");
    Click(dialog->cmdOK);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("Senden Bereit: "));
    Type(dialog->txtDReady, "OK");
    Click(dialog->cmdOK);
    ASSERT_TRUE(Accepted());
    EXPECT_EQ(machine.parity, 1);
    EXPECT_EQ(machine.handshake, 2);
}

// F1 in the dialog, shown modally as the Edit Machine menu shows it, opens its help topic in
// a help window that takes the operator's clicks while the dialog is still open.
TEST_F(SettingsDialogTest, HelpOpenedFromTheModalDialogTakesClicks)
{
    QTemporaryDir dir;
    const QString helpPath = dir.filePath("tessel.hlp");
    QFile help(helpPath);
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("[0] Contents\nAll topics.\n[10] The main window\nWhat it shows.\n"
               "[250] Machine settings\nThe settings of one machine.\n");
    help.close();
    HelpKeyFilter f1([&](int context) { HelpWindow::Show(helpPath, context); });
    qApp->installEventFilter(&f1);

    Open(Mill());
    dialog->hide();
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_EQ(QApplication::activeModalWidget(), dialog.get());
    dialog->txtExtDn->setFocus();
    QTest::keyClick(dialog->txtExtDn, Qt::Key_F1);
    qApp->removeEventFilter(&f1);

    HelpWindow* window = HelpWindow::Current();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentContext(), 250);
    // A click on the main window's topic, delivered as the window system delivers it.
    auto* topics = window->findChild<QListWidget*>("topicList");
    ASSERT_NE(topics, nullptr);
    const QPoint at = topics->viewport()->mapTo(window, topics->visualItemRect(topics->item(1)).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(window->CurrentContext(), 10);
    EXPECT_TRUE(dialog->isVisible());

    // The help stays, and takes clicks, once the dialog is closed and gone.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    dialog.reset();
    ASSERT_EQ(HelpWindow::Current(), window);
    EXPECT_TRUE(window->isVisible());
    const QPoint contents = topics->viewport()->mapTo(window, topics->visualItemRect(topics->item(0)).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, contents);
    EXPECT_EQ(window->CurrentContext(), 0);
    delete window;
}

TEST_F(SettingsDialogTest, WithoutALoadedLanguageTheBuiltInTextsStay)
{
    LoadLanguageBytes("52,Weiter\r\n350,Start senden\r\n");
    Open(Mill(), false);
    EXPECT_EQ(dialog->cmdOK->text(), "OK");
    Page(dialog->tabData);
    dialog->txtDStart->setFocus();
    EXPECT_EQ(dialog->lblHint->text(), "Character(s) sent to machine controller to tell it to start receiving data");
}

} // namespace
