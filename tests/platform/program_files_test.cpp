#include "tessel/platform/system/ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tessel;

TEST(ChangeFileExt, ReplacesOnlyTheLastComponentsExtension)
{
    struct Case { const char* path; const char* ext; const char* expected; };
    const Case cases[] = {
        {"/opt/shop/tessel", ".lan", "/opt/shop/tessel.lan"},
        {"/opt/shop/tessel.exe", ".cfg", "/opt/shop/tessel.cfg"},
        {"/opt/v1.2/tessel", ".hlp", "/opt/v1.2/tessel.hlp"},
        {"/data/tessel.tesselcfg", ".xlt", "/data/tessel.xlt"},
        {"relative/cfg.old.txt", ".xlt", "relative/cfg.old.xlt"},
        {"/opt/.hidden", ".lan", "/opt/.hidden.lan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeFileExt(QString::fromUtf8(c.path), QString::fromUtf8(c.ext)),
                  QString::fromUtf8(c.expected)) << c.path;
}

class BesideProgramTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString programFolder() const { return root.path() + "/bin"; }
    QString userFolder() const { return root.path() + "/user"; }
    QString program() const { return programFolder() + "/tessel"; }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(programFolder())); }
    void TearDown() override { QFile::setPermissions(programFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }

    // False when the folder stays writable for us (root ignores permission bits).
    bool MakeReadOnly()
    {
        QFile::setPermissions(programFolder(), QFile::ReadOwner | QFile::ExeOwner);
        return ::access(QFile::encodeName(programFolder()).constData(), W_OK) != 0;
    }
};

TEST_F(BesideProgramTest, WritableFolderKeepsTheFileBesideTheProgram)
{
    EXPECT_EQ(BesideProgram(program(), ".tesselcfg", userFolder()), programFolder() + "/tessel.tesselcfg");
}

TEST_F(BesideProgramTest, ReadOnlyFolderSendsNewFilesToTheUserFolder)
{
    if (!MakeReadOnly())
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_EQ(BesideProgram(program(), ".tesselcfg", userFolder()), userFolder() + "/tessel.tesselcfg");
}

TEST_F(BesideProgramTest, FileAlreadyBesideAReadOnlyProgramIsUsedThere)
{
    QFile help(programFolder() + "/tessel.hlp");
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    if (!MakeReadOnly())
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_EQ(BesideProgram(program(), ".hlp", userFolder()), programFolder() + "/tessel.hlp");
    EXPECT_EQ(BesideProgram(program(), ".lan", userFolder()), userFolder() + "/tessel.lan");
}

TEST_F(BesideProgramTest, MakeFolderForCreatesTheUserFolder)
{
    const QString file = userFolder() + "/deeper/tessel.tesselcfg";
    EXPECT_TRUE(MakeFolderFor(file));
    EXPECT_TRUE(QDir(userFolder() + "/deeper").exists());
}

TEST(ChooseProgramFile, BesideWhenThereOrWritableElseTheUserFolder)
{
    struct Case { bool exists; bool writable; const char* user; const char* expected; };
    const Case cases[] = {
        {false, true, "/home/op/.config/tessel", "/opt/tessel/tessel.lan"},
        {true, false, "/home/op/.config/tessel", "/opt/tessel/tessel.lan"},
        {true, true, "/home/op/.config/tessel", "/opt/tessel/tessel.lan"},
        {false, false, "/home/op/.config/tessel", "/home/op/.config/tessel/tessel.lan"},
        {false, false, "", "/opt/tessel/tessel.lan"}, // no user folder known: try beside anyway
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseProgramFile("/opt/tessel/tessel.lan", c.exists, c.writable, c.user), c.expected)
            << c.exists << c.writable << c.user;
}

TEST(UserConfigFolder, FollowsTheConfigHome)
{
    EXPECT_TRUE(UserConfigFolder().endsWith("/tessel"));
}
