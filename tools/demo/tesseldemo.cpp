// tesseldemo: Tessel's main window without a screen, driven through whole transfers.
//
//   tesseldemo -c demo.tesselcfg --download "Demo Mill" O1001.nc mill-received.nc
//              --upload "Demo Machining Center" uploaded/O3001.nc O3001.nc [--screenshot w.png]
//
// Each --download names the machine, the program and the file in which the machine (the
// simulated machine tool or lrzsz's rx on the other end of the line) stores what it got;
// each --upload names the machine, the file to save into and the program the machine
// punches. The window is Tessel's own: the menus, the file dialog (answered here), Connect,
// Transmit or Receive. The exit code is 0 only when every transfer came to its end and the
// bytes agree.

#include "tools/demo/DemoCheck.h"
#include "tools/demo/DemoDriver.h"

#include "tessel/app/MainWindow.h"
#include "tessel/platform/system/SignalClose.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/platform/system/TempFolder.h"
#include "tessel/transfer/WaitPump.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tessel;
using namespace tessel::demo;

namespace {

struct Job {
    bool download = true;
    QString machine;
    QString file;       // download: the program; upload: the file to save into
    QString other;      // download: what the machine stored; upload: what it punched
};

struct Options {
    QString config;
    std::vector<Job> jobs;
    QString screenshot;
    int timeoutSeconds = 120;
};

// The machine writes its file when the transfer ends on its side, a moment after Tessel's.
constexpr int kMachineFileWaitMs = 5000;
constexpr int kStartupWaitMs = 5000;
constexpr int kScreenshotPercent = 70;

void Print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int Usage()
{
    std::fprintf(stderr,
                 "Usage: tesseldemo -c <configuration> [--download <machine> <program> <machine's file>]...\n"
                 "                  [--upload <machine> <file to save> <punched program>]...\n"
                 "                  [--screenshot <png>] [--timeout <seconds>]\n");
    return 2;
}

bool ParseArguments(const QStringList& args, Options& options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-c") && i + 1 < args.size()) {
            options.config = args[++i];
        } else if ((a == QLatin1String("--download") || a == QLatin1String("--upload")) && i + 3 < args.size()) {
            options.jobs.push_back({a == QLatin1String("--download"), args[i + 1], args[i + 2], args[i + 3]});
            i += 3;
        } else if (a == QLatin1String("--screenshot") && i + 1 < args.size()) {
            options.screenshot = args[++i];
        } else if (a == QLatin1String("--timeout") && i + 1 < args.size()) {
            options.timeoutSeconds = args[++i].toInt();
        } else {
            return false;
        }
    }
    return !options.config.isEmpty() && !options.jobs.empty() && options.timeoutSeconds > 0;
}

// The machine's file once it holds at least `atLeast` bytes, or as it is after waitMs.
QByteArray ReadWhenThere(const QString& path, qint64 atLeast, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QFile file(path);
        const bool open = file.open(QIODevice::ReadOnly);
        if ((open && file.size() >= atLeast) || waited.elapsed() >= waitMs)
            return open ? file.readAll() : QByteArray();
        PumpEvents(std::chrono::milliseconds(20));
    }
}

QString YesNo(bool yes) { return yes ? QStringLiteral("yes") : QStringLiteral("NO"); }

// Runs one transfer and prints its summary line; true when it succeeded.
bool Run(DemoDriver& driver, const Job& job, QStringList& summary)
{
    const MachineConfig* machine = driver.FindMachine(job.machine);
    const QString setup = machine ? DescribeMachine(*machine) : QString();
    Print(QString());
    Print(QStringLiteral("== %1 %2 %3 (%4)")
              .arg(job.download ? QStringLiteral("Download") : QStringLiteral("Upload"),
                   job.download ? QStringLiteral("to") : QStringLiteral("from"), job.machine, setup));
    if (job.download) {
        const TransferRun run = driver.Download(job.machine, job.file);
        const bool xmodem = machine && machine->IsXmodem();
        // After a failed transfer there is nothing more to wait for.
        const QByteArray received =
            ReadWhenThere(job.other, run.prepared.size(), run.finished ? kMachineFileWaitMs : 0);
        const DownloadCheck check = CompareDownload(run.prepared, received, xmodem);
        QString line = QStringLiteral("%1: download of %2: Tessel sent %3 bytes, the machine received %4 bytes")
                           .arg(job.machine, QFileInfo(job.file).fileName())
                           .arg(check.prepared).arg(check.received);
        if (check.fill > 0)
            line += QStringLiteral(" (%1 of them XMODEM fill after the program)").arg(check.fill);
        line += QStringLiteral(", equal: %1, in %2 s").arg(YesNo(check.equal)).arg(run.seconds, 0, 'f', 1);
        if (!run.finished)
            line += QStringLiteral("; FAILED: %1").arg(run.failure);
        summary << line;
        return run.finished && check.equal;
    }
    const TransferRun run = driver.Upload(job.machine, job.file);
    QFile punched(job.other);
    const QByteArray program = punched.open(QIODevice::ReadOnly) ? punched.readAll() : QByteArray();
    QFile savedFile(job.file);
    const QByteArray saved = savedFile.open(QIODevice::ReadOnly) ? savedFile.readAll() : QByteArray();
    const UploadCheck check = CompareUpload(program, saved);
    QString line = QStringLiteral("%1: upload: the machine punched %2 bytes, Tessel received %3 and saved %4 bytes"
                                  ", same blocks: %5, in %6 s, saved as %7")
                       .arg(job.machine).arg(check.punched).arg(run.bytesReceived).arg(check.saved)
                       .arg(YesNo(check.sameBlocks)).arg(run.seconds, 0, 'f', 1).arg(job.file);
    if (!run.finished)
        line += QStringLiteral("; FAILED: %1").arg(run.failure);
    summary << line;
    return run.finished && check.sameBlocks;
}

} // namespace

int main(int argc, char* argv[])
{
    // Without a screen the window is drawn off screen; it works all the same.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessel"));
    QApplication::setQuitOnLastWindowClosed(false);

    Options options;
    if (!ParseArguments(QCoreApplication::arguments(), options))
        return Usage();
    const QFileInfo config(options.config);
    // The window's place is remembered beside the demo's configuration, not in the user's.
    SettingsStore::UseFileForTesting(config.absoluteDir().filePath(QStringLiteral("window.ini")));

    PrintingDialogs dialogs;
    ScopedDialogs scopedDialogs(dialogs);
    int exitCode = 0;
    {
        StartupEnvironment environment;
        // Tessel's own program file, so the window finds its help file as it does when run.
        environment.programPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessel"));
        environment.arguments = {environment.programPath, QStringLiteral("-c"), config.absoluteFilePath()};
        environment.userFolder = config.absolutePath();
        // The demo's transfers go into its own history, not the one beside the program.
        environment.historyPath = config.absoluteDir().filePath(QStringLiteral("history.sqlite"));
        bool fatal = false;
        environment.terminate = [&fatal] { fatal = true; };
        MainWindow form(environment);
        form.show();
        QElapsedTimer started;
        started.start();
        while (form.machineTable.machineCount <= 1 && !fatal && started.elapsed() < kStartupWaitMs)
            PumpEvents(std::chrono::milliseconds(10));
        if (fatal || form.machineTable.machineCount <= 1) {
            Print(QStringLiteral("tesseldemo: no machines read from %1").arg(options.config));
            exitCode = 1;
        } else {
            Print(QStringLiteral("Tessel's main window, off screen, configuration %1").arg(form.configPath));
            DemoDriver driver(form, dialogs, options.timeoutSeconds);
            // Ctrl-C or SIGTERM: Reset the transfer, print what happened so far, and end.
            if (!CloseOnTerminationSignals([&driver] { driver.Interrupt(); }))
                Print(QStringLiteral("Ctrl-C will end the demo without its summary"));
            if (!options.screenshot.isEmpty())
                driver.GrabDuringDownload(options.screenshot, kScreenshotPercent);
            QStringList summary;
            bool allGood = true;
            for (const Job& job : options.jobs) {
                if (driver.Interrupted())
                    break;
                allGood = Run(driver, job, summary) && allGood;
            }
            allGood = allGood && !driver.Interrupted();
            Print(QString());
            Print(QStringLiteral("Summary"));
            for (const QString& line : summary)
                Print(QStringLiteral("  ") + line);
            if (!driver.GrabbedPath().isEmpty())
                Print(QStringLiteral("  picture of the window during the download: %1").arg(driver.GrabbedPath()));
            Print(allGood ? QStringLiteral("All transfers succeeded.") : QStringLiteral("A transfer FAILED."));
            exitCode = allGood ? 0 : 1;
        }
        form.close();
    }
    RemovePrivateTempFolder();
    return exitCode;
}
