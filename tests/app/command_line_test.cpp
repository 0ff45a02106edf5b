/*
 * Checks ParseCommandLine through a table of argument lists. -c and -m, in either letter case, set
 * the configuration and the machine. A bare argument sets the file, and each -d adds the whole
 * command line to the shown list. One more test shows that a file that exists is stored with its
 * full path.
 */
#include "tessel/app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessel;

TEST(CommandLine, OptionsAndFile)
{
    struct Case {
        QStringList arguments;
        QString config, machine, file;
        int shown;
    };
    // Each case gives the arguments, the expected config, machine and file, and how many shown
    // command lines result.
    const Case cases[] = {
        {{"tessel"}, "", "", "", 0},
        {{"tessel", "-c", "shop.cfg"}, "shop.cfg", "", "", 0},
        {{"tessel", "-C", "shop.cfg", "-M", "mi"}, "shop.cfg", "mi", "", 0},
        {{"tessel", "-m", "mill", "part.nc"}, "", "mill", "part.nc", 0},
        // a later file replaces an earlier one
        {{"tessel", "one.nc", "two.nc"}, "", "", "two.nc", 0},
        // an option at the very end takes an empty value
        {{"tessel", "part.nc", "-m"}, "", "", "part.nc", 0},
        {{"tessel", "-c"}, "", "", "", 0},
        // -d shows the command line and swallows the next argument
        {{"tessel", "-d", "part.nc"}, "", "", "", 1},
        {{"tessel", "-D", "x", "-d"}, "", "", "", 2},
        // option values are taken as they are, even when they look like options
        {{"tessel", "-m", "-c", "part.nc"}, "", "-c", "part.nc", 0},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = ParseCommandLine(c.arguments);
        // The joined arguments label a failure with the case that caused it.
        const QString where = c.arguments.join(' ');
        EXPECT_EQ(parsed.cmdLineConfig, c.config) << where.toStdString();
        EXPECT_EQ(parsed.cmdLineMachine, c.machine) << where.toStdString();
        EXPECT_EQ(parsed.cmdLineFile, c.file) << where.toStdString();
        EXPECT_EQ(parsed.shownCommandLines.size(), c.shown) << where.toStdString();
    }
}

TEST(CommandLine, ShownTextIsEveryArgumentFollowedByASpace)
{
    const CommandLine parsed = ParseCommandLine({"/opt/tessel", "-d", "my part.nc"});
    ASSERT_EQ(parsed.shownCommandLines.size(), 1);
    // Each argument is followed by one space, the last one included, and an argument holding a
    // space is not quoted.
    EXPECT_EQ(parsed.shownCommandLines.first(), "/opt/tessel -d my part.nc ");
    // "my part.nc" was swallowed by -d, so no file is set.
    EXPECT_TRUE(parsed.cmdLineFile.isEmpty());
}

TEST(CommandLine, ExistingFileIsTakenWithItsFullPath)
{
    QTemporaryDir dir;
    QFile file(dir.path() + "/Part.NC");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString saved = QDir::currentPath();
    // The relative name is resolved against the current directory, which is restored right after
    // parsing so later tests see the original one.
    QDir::setCurrent(dir.path());
    const CommandLine parsed = ParseCommandLine({"tessel", "Part.NC"});
    QDir::setCurrent(saved);
    EXPECT_EQ(parsed.cmdLineFile, dir.path() + "/Part.NC");
}
