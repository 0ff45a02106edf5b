// The launcher as the CNC editor runs it: a real editor-like window on a private X display,
// focused, and a stand-in DNC program that writes down the arguments it was started with.

#include "InstallFixture.h"
#include "X11TestDesktop.h"
#include "XvfbDisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace tessellink::test;

namespace {

// Generous: the launcher and the stand-in start as slowly as a busy machine makes them.
constexpr int kWaitLimitMs = 60'000;

// Writes the argument count and each argument, NUL-terminated, beside itself; the rename
// makes the record appear complete or not at all.
constexpr char kStandIn[] = "#!/bin/sh\n"
                            "here=$(dirname \"$0\")\n"
                            "{ printf '%s\\n' \"$#\"; printf '%s\\0' \"$@\"; } > \"$here/arguments.tmp\"\n"
                            "mv \"$here/arguments.tmp\" \"$here/arguments\"\n";

// The arguments the stand-in recorded, once it has run.
std::optional<QStringList> WaitForArguments(const QString& recordPath)
{
    const QDeadlineTimer deadline(kWaitLimitMs);
    while (!QFile::exists(recordPath)) {
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray count = record.readLine().trimmed();
    QStringList arguments;
    for (const QByteArray& argument : record.readAll().split('\0'))
        arguments << QString::fromLocal8Bit(argument);
    arguments.removeLast(); // after the last NUL
    EXPECT_EQ(count.toLongLong(), arguments.size());
    return arguments;
}

TEST(TessellinkEndToEnd, StartsTheDncProgramOnTheFileInTheFocusedEditorsTitle)
{
    if (XvfbDisplay::Program().isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const XvfbDisplay display;
    ASSERT_TRUE(display.Started()) << display.Error().toStdString();
    X11TestDesktop desktop(display.Name());
    ASSERT_TRUE(desktop.Connected());

    const InstallFolder folder;
    const QString editorFile = folder.MakeProgram("programs/My Part 01 'rev A' $HOME.nc", "O1000\n");
    const QString standIn = folder.MakeProgram("Tessel DNC/tessel", kStandIn);
    const QString store =
        folder.WriteStore(StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/Tessel DNC"));

    // The editor's main window with its text area focused; no window manager runs.
    const xcb_window_t editor = desktop.MakeWindow();
    desktop.SetWmName(editor, "Harrow CNC Editor for Campora - [" + editorFile + "]");
    ASSERT_TRUE(desktop.Focus(desktop.MakeWindow(editor)));

    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("DISPLAY", QString::fromLatin1(display.Name()));
    environment.insert("TESSELLINK_INSTALL_FILE", store);
    launcher.setProcessEnvironment(environment);
    launcher.start(TESSELLINK_PROGRAM, {});
    ASSERT_TRUE(launcher.waitForFinished(kWaitLimitMs)) << "the launcher did not end";
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_EQ(launcher.readAllStandardError(), QByteArray());

    const std::optional<QStringList> arguments = WaitForArguments(folder.Path("Tessel DNC/arguments"));
    ASSERT_TRUE(arguments) << "the stand-in was not started";
    EXPECT_EQ(*arguments, QStringList{editorFile});
}

// With no display to show the box on, the message goes to standard error, and the exit code
// stays 0. A copy of the launcher runs, so that no program beside the build's launcher counts.
TEST(TessellinkEndToEnd, NowhereFoundWithoutADisplaySaysSoOnStandardError)
{
    const InstallFolder folder;
    const QString launcherCopy = folder.Path("bin/tessellink");
    ASSERT_TRUE(QDir().mkpath(folder.Path("bin")));
    ASSERT_TRUE(QFile::copy(TESSELLINK_PROGRAM, launcherCopy));
    ASSERT_TRUE(QFile::setPermissions(launcherCopy, QFile::ReadOwner | QFile::ExeOwner));
    folder.MakeProgram("dnc/CoraS/Tessel/tessel"); // under the wrong row's relative path
    const QString store = folder.WriteStore(StoreSection(kTesselUninstallKey, "InstallLocation", "{root}/dnc"));

    // No display at all, one that is not there, and a platform or a Wayland display named
    // in the environment that cannot be reached, which Qt would end the process for.
    const std::vector<std::vector<std::pair<const char*, const char*>>> settings = {
        {},
        {{"DISPLAY", ":4093"}},
        {{"QT_QPA_PLATFORM", "xcb"}},
        {{"WAYLAND_DISPLAY", "wayland-4093"}},
    };
    for (const auto& setting : settings) {
        QProcess launcher;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
            environment.remove(name);
        QString shown;
        for (const auto& [name, value] : setting) {
            environment.insert(name, value);
            shown += QString("%1=%2 ").arg(name, value);
        }
        environment.insert("TESSELLINK_INSTALL_FILE", store);
        launcher.setProcessEnvironment(environment);
        launcher.start(launcherCopy, {});
        ASSERT_TRUE(launcher.waitForFinished(kWaitLimitMs)) << "the launcher did not end";
        EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit) << shown.toStdString();
        EXPECT_EQ(launcher.exitCode(), 0) << shown.toStdString();
        EXPECT_TRUE(launcher.readAllStandardError().contains("Campora DNC: Error: Cannot find Campora DNC"))
            << shown.toStdString();
    }
}

} // namespace
