// The real program, started in an empty folder on the offscreen platform.

#include "tessel/config/ConfigFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

int argc = 1;
char name[] = "program_test";
char* argv[] = {name, nullptr};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Program, FirstStartInAnEmptyFolderWritesTheDefaultConfigurationBesideItself)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/shop";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(TESSEL_PROGRAM, folder + "/tessel"));
    QFile::setPermissions(folder + "/tessel", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess tessel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    environment.insert("HOME", dir.path());
    tessel.setProcessEnvironment(environment);
    tessel.setWorkingDirectory(dir.path());
    tessel.start(folder + "/tessel", {});
    ASSERT_TRUE(tessel.waitForStarted(10000));

    // The file appears once the window has been shown; give a loaded machine time.
    const QString config = folder + "/tessel.tesselcfg";
    const QByteArray expected = tessel::DefaultConfigFileBytes();
    for (int i = 0; i < 600 && ReadAll(config) != expected; ++i)
        QThread::msleep(50);
    EXPECT_EQ(ReadAll(config), expected);
    EXPECT_EQ(tessel.state(), QProcess::Running);

    // A termination signal closes the window the ordinary way.
    ::kill(static_cast<pid_t>(tessel.processId()), SIGTERM);
    ASSERT_TRUE(tessel.waitForFinished(20000));
    EXPECT_EQ(tessel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tessel.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(dir.path() + "/config/Tessel.conf"));
    EXPECT_FALSE(QFile::exists(folder + "/tessel.tesselcfg.bak"));
}
