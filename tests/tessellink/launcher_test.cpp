// The launcher's steps with the desktop, the starter and the message box replaced: which
// program is started with which argument, when the box is shown, and what a failed start does.

#include "InstallFixture.h"
#include "tessellink/ForegroundWindow.h"
#include "tessellink/InstallStore.h"
#include "tessellink/Launcher.h"
#include "tessellink/MessageBoxes.h"
#include "tessellink/ProgramStarter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessellink;
using namespace tessellink::test;

namespace {

// Returns a fixed title and counts how often it is read.
class FakeForeground : public ForegroundWindow {
public:
    explicit FakeForeground(std::optional<QString> title)
        : title(std::move(title))
    {
    }
    std::optional<QString> Title() override
    {
        ++reads;
        return title;
    }
    std::optional<QString> title;
    int reads = 0;
};

// Records every Start call without starting anything; a non-empty failWith makes Start fail with
// that text.
class RecordingStarter : public ProgramStarter {
public:
    struct Call {
        QString program;
        QStringList arguments;
    };
    bool Start(const QString& program, const QStringList& arguments, QString& error) override
    {
        starts.push_back({program, arguments});
        if (!failWith.isEmpty())
            error = failWith;
        // Succeeds exactly when failWith is empty; error is left untouched on success.
        return failWith.isEmpty();
    }
    std::vector<Call> starts;
    QString failWith;
};

class RecordingBoxes : public MessageBoxes {
public:
    struct Box {
        QString caption, text;
    };
    void Exclamation(const QString& caption, const QString& text) override { boxes.push_back({caption, text}); }
    std::vector<Box> boxes;
};

class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        editorFile = folder.MakeProgram("programs/My Part 01.nc", "O1000\n");
        tessel = folder.MakeProgram("dnc/tessel");
    }

    // Each call makes a fresh foreground and store, but starter, boxes and errors belong to the
    // fixture and build up across calls. No program is made in "bin", so the launcher's own folder
    // never supplies one here.
    void Run(std::optional<QString> title, const QString& storeText)
    {
        FakeForeground foreground(std::move(title));
        const InstallStore store(folder.WriteStore(storeText));
        QTextStream errorStream(&errors);
        RunLauncher({foreground, store, folder.Path("bin"), starter, boxes, errorStream});
        // Copied out because foreground is destroyed when Run returns.
        titleReads = foreground.reads;
    }

    // SetUp made dnc/tessel, so this store finds it. The useless store points at a folder that was
    // never made.
    QString UsableStore() const { return StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/dnc"); }
    QString UselessStore() const { return StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/nowhere"); }

    InstallFolder folder;
    QString editorFile, tessel;
    RecordingStarter starter;
    RecordingBoxes boxes;
    QString errors;
    int titleReads = 0;
};

TEST_F(Launcher, StartsTheProgramWithTheEditorsFileAsItsOnlyArgument)
{
    Run("Harrow CNC Editor for Campora - [" + editorFile + "]", UsableStore());
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].program, tessel);
    EXPECT_EQ(starter.starts[0].arguments, QStringList{editorFile});
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(titleReads, 1);
}

TEST_F(Launcher, StartsTheProgramWithoutAFileWhenNoneIsRecognised)
{
    const struct {
        const char* what;
        std::optional<QString> title;
    } cases[] = {
        {"no foreground window", std::nullopt},
        {"another program's title", "Terminal - " + editorFile},
        {"the file named is gone", "Harrow CNC Editor for Campora Demo - [" + folder.Path("gone.nc") + "]"},
    };
    for (const auto& c : cases) {
        // starts is cleared because one Run happens per case; boxes is never filled in these
        // cases, so checking that it is empty stays meaningful.
        starter.starts.clear();
        Run(c.title, UsableStore());
        ASSERT_EQ(starter.starts.size(), 1u) << c.what;
        EXPECT_EQ(starter.starts[0].program, tessel) << c.what;
        EXPECT_EQ(starter.starts[0].arguments, QStringList()) << c.what;
        EXPECT_TRUE(boxes.boxes.empty()) << c.what;
    }
}

TEST_F(Launcher, ProgramNowhereToBeFoundShowsTheBoxAndStartsNothing)
{
    Run("Harrow CNC Editor for Campora - [" + editorFile + "]", UselessStore());
    EXPECT_TRUE(starter.starts.empty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Campora DNC");
    EXPECT_EQ(boxes.boxes[0].text, "Error: Cannot find Campora DNC");
}

// A program file there that cannot be run gets the same box as none at all.
TEST_F(Launcher, ProgramThatCannotBeRunShowsTheSameBox)
{
    // The test expects an unrunnable dnc/tessel to be passed over like a missing one: the box
    // appears and nothing reaches the error stream.
    folder.MakeUnrunnable("dnc/tessel");
    Run("Harrow CNC Editor for Campora - [" + editorFile + "]", UsableStore());
    EXPECT_TRUE(starter.starts.empty());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Campora DNC");
    EXPECT_EQ(boxes.boxes[0].text, "Error: Cannot find Campora DNC");
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
}

TEST_F(Launcher, FailedStartIsReportedOnStandardErrorWithoutABox)
{
    // The fake start fails, so the launcher must report the program path and the error text on its
    // error stream and show no box.
    starter.failWith = "Permission denied";
    Run("Harrow CNC Editor for Campora - [" + editorFile + "]", UsableStore());
    EXPECT_EQ(starter.starts.size(), 1u);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(errors.contains(tessel)) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Permission denied")) << errors.toStdString();
}

TEST(DetachedStarter, ReportsAProgramThatCannotBeStarted)
{
    // Uses the real starter on an empty file that has no execute permission.
    const InstallFolder folder;
    const QString notExecutable = folder.Path("tessel");
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    DetachedStarter starter;
    QString error;
    EXPECT_FALSE(starter.Start(notExecutable, {}, error));
    EXPECT_FALSE(error.isEmpty());
    // error still holds the first call's text, so here only the return value is checked.
    EXPECT_FALSE(starter.Start(folder.Path("missing"), {}, error));
}

} // namespace
