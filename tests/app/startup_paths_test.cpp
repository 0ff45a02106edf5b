#include "tessel/app/StartupPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace tessel;

TEST(StartupPaths, NamedAfterTheProgramBesideIt)
{
    QTemporaryDir dir;
    const StartupPaths paths = DeriveStartupPaths(dir.path() + "/tessel", QString(), dir.path() + "/user");
    EXPECT_EQ(paths.configPath, dir.path() + "/tessel.tesselcfg");
    EXPECT_EQ(paths.binaryConfigPath, dir.path() + "/tessel.cfg");
    EXPECT_EQ(paths.translationPath, dir.path() + "/tessel.xlt");
    EXPECT_EQ(paths.helpPath, dir.path() + "/tessel.hlp");
    EXPECT_EQ(paths.languagePath, dir.path() + "/tessel.lan");
    EXPECT_EQ(paths.presetsPath, dir.path() + "/tessel.presets");
}

TEST(StartupPaths, ConfigOptionNamesBothConfigurationFilesAndMovesTheTranslationFile)
{
    QTemporaryDir dir;
    const StartupPaths paths = DeriveStartupPaths(dir.path() + "/tessel", "/shop/cell2/dnc.dat");
    EXPECT_EQ(paths.configPath, "/shop/cell2/dnc.dat");
    EXPECT_EQ(paths.binaryConfigPath, "/shop/cell2/dnc.dat");
    EXPECT_EQ(paths.translationPath, "/shop/cell2/dnc.xlt");
    EXPECT_EQ(paths.helpPath, dir.path() + "/tessel.hlp");
}

TEST(StartupPaths, ReadOnlyProgramFolderUsesTheUserFolder)
{
    QTemporaryDir dir;
    const QString bin = dir.path() + "/bin";
    QDir().mkpath(bin);
    QFile help(bin + "/tessel.hlp");
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner);
    const bool readOnly = ::access(QFile::encodeName(bin).constData(), W_OK) != 0;
    const StartupPaths paths = DeriveStartupPaths(bin + "/tessel", QString(), dir.path() + "/user");
    QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!readOnly)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_EQ(paths.configPath, dir.path() + "/user/tessel.tesselcfg");
    EXPECT_EQ(paths.translationPath, dir.path() + "/user/tessel.xlt");
    EXPECT_EQ(paths.helpPath, bin + "/tessel.hlp"); // shipped beside the program
}

// Installed under a prefix, the help, language and presets files come from <prefix>/share/tessel/
// unless a copy beside the program (or in the user folder) is there to take first.
TEST(StartupPaths, ShippedFilesFromTheSharedDataFolderOfAnInstall)
{
    const struct { bool beside; bool shared; const char* helpUnder; } cases[] = {
        {false, true, "/usr/share/tessel/tessel.hlp"},
        {true, true, "/usr/bin/tessel.hlp"},
        {false, false, "/usr/bin/tessel.hlp"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/usr/bin"));
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/usr/share/tessel"));
        auto touch = [&](const QString& path) {
            QFile file(dir.path() + path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        };
        if (c.beside)
            touch("/usr/bin/tessel.hlp");
        if (c.shared) {
            touch("/usr/share/tessel/tessel.hlp");
            touch("/usr/share/tessel/tessel.lan");
            touch("/usr/share/tessel/tessel.presets");
        }
        const StartupPaths paths = DeriveStartupPaths(dir.path() + "/usr/bin/tessel", QString(), dir.path() + "/user");
        EXPECT_EQ(paths.helpPath, dir.path() + c.helpUnder) << c.beside << c.shared;
        if (c.shared && !c.beside) {
            EXPECT_EQ(paths.languagePath, dir.path() + "/usr/share/tessel/tessel.lan");
            EXPECT_EQ(paths.presetsPath, dir.path() + "/usr/share/tessel/tessel.presets");
        }
    }
}
