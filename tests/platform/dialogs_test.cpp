#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/platform/widgets/QtDialogs.h"
#include "tests/support/DialogsRecorder.h"

#include <QApplication>
#include <QDir>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tessel;

TEST(DialogsRecorder, RecordsMessagesWithTheirIcon)
{
    DialogsRecorder recorder;
    recorder.Message("first", MessageIcon::None);
    recorder.Message("<b>fatal</b>", MessageIcon::Error);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].kind, DialogsRecorder::Kind::Message);
    EXPECT_EQ(recorder.calls[1].icon, MessageIcon::Error);
    EXPECT_EQ(recorder.Messages(), (QStringList{"first", "<b>fatal</b>"}));
}

TEST(DialogsRecorder, AnswersFileDialogsFromTheScriptThenCancels)
{
    DialogsRecorder recorder;
    recorder.answers = {"/shop/part1.nc", "", "/shop/out"};
    FileDialogRequest request;
    request.title = "Open";
    request.filters = QStringList{"NC Programs (*.nc *.NC)", "All Files (*)"};
    request.fileMustExist = true;

    EXPECT_EQ(recorder.OpenFile(request), "/shop/part1.nc");
    EXPECT_EQ(recorder.SaveFile(request), "");          // scripted cancel
    EXPECT_EQ(recorder.PickFolder("Browse", "/shop"), "/shop/out");
    EXPECT_EQ(recorder.OpenFile(request), "");          // script used up: cancel, never blocks

    ASSERT_EQ(recorder.calls.size(), 4u);
    EXPECT_EQ(recorder.calls[0].kind, DialogsRecorder::Kind::OpenFile);
    EXPECT_EQ(recorder.calls[0].request.filters.size(), 2);
    EXPECT_TRUE(recorder.calls[0].request.fileMustExist);
    EXPECT_EQ(recorder.calls[1].kind, DialogsRecorder::Kind::SaveFile);
    EXPECT_EQ(recorder.calls[2].kind, DialogsRecorder::Kind::PickFolder);
    EXPECT_EQ(recorder.calls[2].startFolder, "/shop");
    EXPECT_TRUE(recorder.Messages().isEmpty());
}

TEST(AppDialogs, InstalledServiceIsUsedForItsScopeOnly)
{
    EXPECT_NE(dynamic_cast<QtDialogs*>(&AppDialogs()), nullptr);
    DialogsRecorder recorder;
    {
        ScopedDialogs scoped(recorder);
        EXPECT_EQ(&AppDialogs(), &recorder);
        AppDialogs().Message("hello", MessageIcon::None);
    }
    EXPECT_NE(dynamic_cast<QtDialogs*>(&AppDialogs()), nullptr);
    EXPECT_EQ(recorder.Messages(), QStringList{"hello"});
}

TEST(FileFilter, ExtensionsMatchBothLetterCases)
{
    EXPECT_EQ(FileFilter("NC Programs", {"*.nc"}), "NC Programs (*.nc *.NC)");
    EXPECT_EQ(FileFilter("NC Programs", {"*.Nc", "*.tap"}), "NC Programs (*.nc *.NC *.tap *.TAP)");
    EXPECT_EQ(FileFilter("All Files", {"*"}), "All Files (*)");
    EXPECT_EQ(FileFilter("Logs", {"*.log", "*.LOG"}), "Logs (*.log *.LOG)");
}

// The real boxes, closed from a timer as soon as they are up.
class QtDialogsTest : public ::testing::Test {
protected:
    template <typename Inspect>
    void WhenModalIsUp(Inspect inspect)
    {
        QTimer::singleShot(0, [inspect] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            inspect(modal);
            modal->close();
        });
    }
};

TEST_F(QtDialogsTest, MessageBoxHasAnEmptyCaptionOneOkButtonAndPlainText)
{
    struct Case { MessageIcon icon; QMessageBox::Icon shown; };
    for (const Case c : {Case{MessageIcon::None, QMessageBox::NoIcon}, Case{MessageIcon::Error, QMessageBox::Critical}}) {
        bool inspected = false;
        WhenModalIsUp([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->windowTitle().isEmpty());
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            EXPECT_EQ(box->icon(), c.shown);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->text(), "<b>/shop/part.nc</b>");
            inspected = true;
        });
        QtDialogs().Message("<b>/shop/part.nc</b>", c.icon);
        EXPECT_TRUE(inspected);
    }
}

TEST_F(QtDialogsTest, SaveDialogTakesTheRequestAndCancelGivesNothing)
{
    QTemporaryDir dir;
    bool inspected = false;
    WhenModalIsUp([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Save Upload");
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->defaultSuffix(), "nc");
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"NC Programs (*.nc *.NC)", "All Files (*)"}));
        EXPECT_EQ(dialog->selectedNameFilter(), "All Files (*)");
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        inspected = true;
    });
    FileDialogRequest request;
    request.title = "Save Upload";
    request.directory = dir.path();
    request.filters = {"NC Programs (*.nc *.NC)", "All Files (*)"};
    request.filterIndex = 1;
    request.defaultSuffix = "nc";
    request.overwritePrompt = true;
    EXPECT_EQ(QtDialogs().SaveFile(request), QString());
    EXPECT_TRUE(inspected);
}

// Name, size, type and date show whole when the dialog opens: every column inside the view,
// each at least as wide as its title, the date as wide as a date of today. The dialog may
// widen itself just after it shows, so the check waits (generously) for that.
TEST_F(QtDialogsTest, FileDialogsOpenWideEnoughForEveryColumn)
{
    QTemporaryDir dir;
    QFile program(dir.filePath("O1234 PUMP HOUSING OP10.nc"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("%\r\nO1234\r\nM30\r\n%\r\n");
    program.close();
    FileDialogRequest request;
    request.title = "Open";
    request.directory = dir.path();
    request.filters = {"NC Programs (*.nc *.NC)", "All Files (*)"};
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        QStringList cut;       // columns not shown whole at the last look
        int visible = 0;
        bool looked = false;
        QDeadlineTimer deadline(20000);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* view = modal ? modal->findChild<QTreeView*>("treeView") : nullptr;
            if (!view)
                return;
            QHeaderView* header = view->header();
            const QFontMetrics metrics(view->font());
            const QString today = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
            cut.clear();
            visible = 0;
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i))
                    continue;
                ++visible;
                const bool inside = header->sectionViewportPosition(i) + header->sectionSize(i) <= view->viewport()->width();
                const bool titled = header->sectionSize(i) >= header->sectionSizeHint(i);
                const bool dated = i != 3 || header->sectionSize(i) > metrics.horizontalAdvance(today);
                if (!inside || !titled || !dated)
                    cut << header->model()->headerData(i, Qt::Horizontal).toString();
            }
            looked = true;
            if (cut.isEmpty() || deadline.hasExpired()) {
                poll.stop();
                modal->close();
            }
        });
        poll.start(50);
        if (save)
            EXPECT_EQ(QtDialogs().SaveFile(request), QString());
        else
            EXPECT_EQ(QtDialogs().OpenFile(request), QString());
        EXPECT_TRUE(looked);
        EXPECT_EQ(visible, 4);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
    }
}
