#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/platform/widgets/DialogsRecorder.h"
#include "tessel/platform/widgets/QtDialogs.h"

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
