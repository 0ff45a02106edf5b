// memory_bench: the resident memory a download needs, for a 10 MB and a 1 GB program.
//
// Each run is a child process of this one, measured by /usr/bin/time (its peak resident set):
// it prepares the program the way a download does, opens a port to the simulated machine at a
// very high nominal rate (the port paces to it; the machine runs as its own program) and sends
// the prepared file with the own send loop. The 10 MB program goes out whole; the 1 GB one is
// cut after its first 50 MB of line, the peak taken then. Reference in the same run: the same
// child with the port open and nothing prepared or sent.
//
//   memory_bench                 the three runs above (about two minutes, 2 GB of temporary files)
//   memory_bench --quick         1 GB replaced by 200 MB

#include "tessel/platform/serial/ComPort.h"
#include "tessel/transfer/ComPortLine.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tessel/transfer/SendLoop.h"
#include "tests/support/TestLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tessel;
using namespace tessel::test;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kNominalBaud = 20000000;   // 2 MB/s: the simulated line takes it, no real one does

// Motion blocks with a comment now and then, CR LF line ends, written in 1 MB pieces.
bool MakeProgram(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    chunk.reserve(1 << 20);
    qint64 written = 0;
    char line[128];
    for (qint64 n = 1; written < bytes; ++n) {
        const int length = n % 50 == 0
            ? std::snprintf(line, sizeof line, "(FINISH PASS %lld)\r\n", static_cast<long long>(n / 50))
            : std::snprintf(line, sizeof line, "N%lld G01 X%lld.25 Y-%lld.5 Z-0.%03lld F1500.0\r\n",
                            static_cast<long long>(n * 10 % 10000000), static_cast<long long>(n % 977),
                            static_cast<long long>(n % 97), static_cast<long long>(n % 1000));
        chunk.append(line, length);
        written += length;
        if (chunk.size() >= (1 << 20) - 128) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size() && file.flush();
}

// The child: prepare (unless source is "-"), open the port, send until `cutBytes` have gone.
int Child(const QString& source, const QString& prepared, qint64 cutBytes)
{
    int argc = 1;
    char name[] = "memory_bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    SimProcess machine;
    QString error;
    if (!machine.Start({"--baud", QString::number(kNominalBaud)}, error)) {
        std::fprintf(stderr, "machinesim: %s\n", qPrintable(error));
        return 1;
    }
    ComPort port;
    port.DeviceOverride = machine.DevicePath();
    port.Baud = kNominalBaud;
    port.InSize = 8192;
    port.OutSize = 8192;
    if (!port.SetOpen(true)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(port.OpenErrorText()));
        return 1;
    }
    if (source == QLatin1String("-")) {
        PumpFor(500);
        return 0;
    }

    MachineConfig m;
    m.eob = 0;
    m.downComments = 1;
    const PreparationResult prep = PrepareDownloadFile(m, source, prepared, {}, BuiltInCodeTable());
    if (!prep.ok) {
        std::fprintf(stderr, "%s%s\n", prep.message.english, qPrintable(prep.detail));
        return 1;
    }
    QFile file(prepared);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    ComPortLine line(port);
    TransferFlags flags;
    SendHooks hooks;
    hooks.pump = &PumpEvents;
    qint64 sent = 0;
    hooks.progress = [&](qint64 before) {
        sent = before;
        if (before >= cutBytes) {
            flags.stopRequested = true;
            flags.cancelRequested = true;
        }
    };
    QElapsedTimer clock;
    clock.start();
    const SendResult result = SendPreparedData(line, flags, file, prep.eolChar, 0, hooks);
    if (result == SendResult::Complete)
        sent = file.size();
    std::printf("%.1f %.1f %.2f %s\n", double(prep.charsTotal) / kMiB, double(sent) / kMiB,
                clock.nsecsElapsed() / 1e9,
                result == SendResult::Complete ? "whole" : result == SendResult::Stopped ? "cut" : "FAILED");
    return result == SendResult::Complete || result == SendResult::Stopped ? 0 : 1;
}

struct Run {
    double peakMiB = 0;
    QByteArray said;   // the child's line: prepared MiB, sent MiB, seconds, how it ended
    int status = -1;
};

Run Measure(const std::string& self, const std::string& source, const std::string& prepared, qint64 cut,
            const std::string& dir)
{
    const std::string peakFile = dir + "/peak";
    const std::string outFile = dir + "/said";
    const std::vector<std::string> command = {"/usr/bin/time", "-f", "%M", "-o", peakFile, self, "--child",
                                              source, prepared, std::to_string(cut)};
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Run run;
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    QFile peak(QString::fromStdString(peakFile));
    if (peak.open(QIODevice::ReadOnly))
        run.peakMiB = peak.readAll().trimmed().toDouble() / 1024.0;
    QFile said(QString::fromStdString(outFile));
    if (said.open(QIODevice::ReadOnly))
        run.said = said.readAll().trimmed();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return Child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoll(argv[4]));
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const std::string dir = QFile::encodeName(tmp.path()).toStdString();
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = '\0';

    std::printf("Each run in a child process; peak resident memory by /usr/bin/time. Nominal line rate %d baud.\n",
                kNominalBaud);
    std::printf("%-44s %10s %10s %8s %7s %10s\n", "run", "program", "sent", "seconds", "ended", "peak RSS");
    const Run idle = Measure(self, "-", "-", 0, dir);
    std::printf("%-44s %10s %10s %8s %7s %7.1f MiB\n", "reference: port open, nothing sent", "-", "-", "-",
                idle.status == 0 ? "ok" : "FAILED", idle.peakMiB);
    std::fflush(stdout);
    const qint64 big = quick ? 200LL * 1000 * 1000 : 1000LL * 1000 * 1000;
    const struct { const char* what; qint64 bytes; qint64 cut; } cases[] = {
        {"10 MB program, sent whole", 10LL * 1000 * 1000, 1LL << 62},
        {quick ? "200 MB program, cut after 50 MB" : "1 GB program, cut after 50 MB", big, 50LL * 1000 * 1000},
    };
    bool met = idle.status == 0;
    for (const auto& c : cases) {
        const std::string source = dir + "/program.nc";
        const std::string prepared = dir + "/tsl0000.tmp";
        if (!MakeProgram(QString::fromStdString(source), c.bytes)) {
            std::fprintf(stderr, "cannot write the program\n");
            return 1;
        }
        const Run run = Measure(self, source, prepared, c.cut, dir);
        const QList<QByteArray> said = run.said.split(' ');
        std::printf("%-44s %6s MiB %6s MiB %8s %7s %7.1f MiB\n", c.what, said.value(0).constData(),
                    said.value(1).constData(), said.value(2).constData(),
                    run.status == 0 ? said.value(3).constData() : "FAILED", run.peakMiB);
        std::fflush(stdout);
        met = met && run.status == 0 && run.peakMiB < 64;
        QFile::remove(QString::fromStdString(source));
        QFile::remove(QString::fromStdString(prepared));
    }
    std::printf("goal: under 64 MiB resident while sending: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 1;
}
