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

// The program runs offscreen in `folder`, with its settings and home there too.
void RunInFolder(QProcess& tessel, const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", folder + "/config");
    environment.insert("HOME", folder);
    tessel.setProcessEnvironment(environment);
    tessel.setWorkingDirectory(folder);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True once the process has routed `signal` to its own handler (/proc/<pid>/status, SigCgt).
bool CatchesSignal(qint64 pid, int signal)
{
    const QByteArray status = ReadAll(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (signal - 1))) != 0;
        }
    }
    return false;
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
    RunInFolder(tessel, dir.path());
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

// A signal while a start-up message box is open (here the -d box, which waits for OK) must
// end the program: it used to close the window, then enter the main loop with no window and
// ignore every later signal.
TEST(Program, TerminationSignalDuringAStartUpBoxEndsTheProgram)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess tessel;
    RunInFolder(tessel, dir.path());
    const QString config = dir.path() + "/shop.tesselcfg";
    tessel.start(TESSEL_PROGRAM, {"-c", config, "-d", "part.nc"});
    ASSERT_TRUE(tessel.waitForStarted(10000));

    // The box opens right after the handler is in place; a signal that comes first waits in
    // the handler's queue until the box's loop reads it.
    const qint64 pid = tessel.processId();
    for (int i = 0; i < 1200 && !CatchesSignal(pid, SIGTERM); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(CatchesSignal(pid, SIGTERM));
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    const bool ended = tessel.waitForFinished(30000);
    if (!ended) {
        tessel.kill();
        tessel.waitForFinished(10000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(tessel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tessel.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(dir.path() + "/config/Tessel.conf"));
    EXPECT_FALSE(QFile::exists(config));  // the start-up stopped at the box
}
