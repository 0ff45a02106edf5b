// The folder picker: opens where the program runs, opens folders by double click and Enter,
// and hands back the folder open in its list on OK.

#include "tessel/lang/MessageTable.h"
#include "tessel/platform/widgets/FolderPicker.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessel;

namespace {

// Tests FolderPicker on a temporary folder tree with programs/mill, programs/lathe, uploads and
// .hidden. SetUp clears the message table and makes root/programs the process's current folder, so
// the picker opens there; TearDown puts the previous current folder back and clears the table
// again. Row finds a list entry by its trimmed text. The tests check the window's look and start
// folder, opening folders with the keyboard, what OK, Cancel and Esc hand back, where captions
// come from, and which paths OpenFolder refuses.
class FolderPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageTable();
        ASSERT_TRUE(dir.isValid());
        // canonicalPath resolves symbolic links in the temporary path, so the expected paths are
        // in the same form as the folders the picker reports.
        root = QDir(dir.path()).canonicalPath();
        for (const char* sub : {"programs/mill", "programs/lathe", "uploads", ".hidden"})
            ASSERT_TRUE(QDir(root).mkpath(sub));
        // The current folder is process-wide, so it is saved here for TearDown to restore for
        // later tests.
        previous = QDir::currentPath();
        QDir::setCurrent(root + "/programs");
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        ClearMessageTable();
    }

    QListWidgetItem* Row(FolderPicker& picker, const QString& text)
    {
        // Returns the first row whose text matches once trimmed, or nullptr if none does.
        for (int i = 0; i < picker.listDir->count(); ++i) {
            if (picker.listDir->item(i)->text().trimmed() == text)
                return picker.listDir->item(i);
        }
        return nullptr;
    }

    // The folder tree is removed when the fixture is destroyed.
    QTemporaryDir dir;
    QString root;
    QString previous;
};

TEST_F(FolderPickerTest, DesignedWindowStartingAtTheCurrentFolder)
{
    FolderPicker picker;
    picker.show();
    EXPECT_EQ(picker.windowTitle(), "Browse");
    EXPECT_EQ(picker.size(), QSize(308, 251));
    EXPECT_TRUE(picker.windowFlags() & Qt::Tool);
    EXPECT_EQ(picker.CurrentFolder(), root + "/programs");
    // Nothing is chosen until OK is pressed.
    EXPECT_EQ(picker.ChosenFolder(), "");
    ASSERT_NE(Row(picker, "lathe"), nullptr);
    ASSERT_NE(Row(picker, "mill"), nullptr);
    EXPECT_EQ(Row(picker, "uploads"), nullptr);       // not a subfolder of the open one
    // The list also holds the folders on the path to the open one, and the open folder's own row
    // is the current one.
    EXPECT_EQ(picker.listDir->currentItem()->text().trimmed(), "programs");
    EXPECT_EQ(picker.comboDrives->itemText(0), "/");
}

TEST_F(FolderPickerTest, EnterOpensFoldersOkHandsBackTheOpenOne)
{
    FolderPicker picker;
    picker.show();
    QApplication::setActiveWindow(&picker);
    // Down to "mill" (after the folders above and "lathe"), then Enter.
    picker.listDir->setFocus();
    const int millRow = picker.listDir->row(Row(picker, "mill"));
    // The count bound ends the loop even if Down stops moving the selection.
    for (int i = 0; i < picker.listDir->count() && picker.listDir->currentRow() < millRow; ++i)
        QTest::keyClick(picker.listDir, Qt::Key_Down);
    QTest::keyClick(picker.listDir, Qt::Key_Return);
    EXPECT_EQ(picker.CurrentFolder(), root + "/programs/mill");
    // Up to the folder above with the keyboard: the row of "programs", then Enter.
    picker.listDir->setFocus();
    picker.listDir->setCurrentItem(Row(picker, "programs"));
    QTest::keyClick(picker.listDir, Qt::Key_Return);
    EXPECT_EQ(picker.CurrentFolder(), root + "/programs");
    EXPECT_TRUE(picker.isVisible());                   // Enter opened a folder, it did not press OK
    QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.ChosenFolder(), root + "/programs");
}

TEST_F(FolderPickerTest, CancelAndEscChooseNothing)
{
    // The same checks run once with the Cancel button and once with Esc.
    for (bool esc : {false, true}) {
        FolderPicker picker;
        picker.show();
        QApplication::setActiveWindow(&picker);
        // A folder is opened first, so an empty ChosenFolder shows that dismissing discards it.
        picker.OpenFolder(root + "/programs/lathe");
        if (esc)
            QTest::keyClick(&picker, Qt::Key_Escape);
        else
            QTest::mouseClick(picker.cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(picker.isVisible());
        EXPECT_EQ(picker.result(), QDialog::Rejected);
        EXPECT_EQ(picker.ChosenFolder(), "");
    }
}

TEST_F(FolderPickerTest, CaptionsFromTheAskingWindowThenFromTheLanguageFile)
{
    FolderPicker picker;
    // Captions set by the asking window win over the built-in ones.
    picker.SetCaptions("Suchen", "Weiter", "Abbruch");
    picker.show();
    EXPECT_EQ(picker.windowTitle(), "Suchen");
    EXPECT_EQ(picker.cmdOK->text(), "Weiter");
    EXPECT_EQ(picker.cmdCancel->text(), "Abbruch");

    // For a picker given no captions, the loaded lines supply the title, OK and Cancel texts, as
    // the checks below pair them.
    LoadLanguageBytes("52,Gut\r\n53,Nein\r\n54,Ordner\r\n");
    FolderPicker translated;
    translated.show();
    EXPECT_EQ(translated.windowTitle(), "Ordner");
    EXPECT_EQ(translated.cmdOK->text(), "Gut");
    EXPECT_EQ(translated.cmdCancel->text(), "Nein");
}

TEST_F(FolderPickerTest, OpenFolderRefusesWhatIsNoFolder)
{
    FolderPicker picker;
    // A missing folder and an empty path are both refused, and the open folder stays where it was.
    EXPECT_FALSE(picker.OpenFolder(root + "/nothing"));
    EXPECT_FALSE(picker.OpenFolder(""));
    EXPECT_EQ(picker.CurrentFolder(), root + "/programs");
    // A path with ".." is accepted and reported in its resolved form.
    EXPECT_TRUE(picker.OpenFolder(root + "/uploads/../programs/lathe"));
    EXPECT_EQ(picker.CurrentFolder(), root + "/programs/lathe");
}

} // namespace
