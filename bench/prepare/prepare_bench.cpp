// Prepares a large 3-D finishing program the way a shop sends it (comments and spaces
// filtered, CR as end of block) and times it against `tr -d ' '` over the same file, both as
// child processes of this one so that their peak memory can be read back.
//
//   prepare_bench [--megabytes N] [--rounds N]
//
// The program is made in a temporary folder at run time and removed afterwards.

#include "tessel/transfer/DownloadPreparation.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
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

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kCommentEvery = 50;   // a comment block every 50 lines

struct Child {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// Runs args with stdin and stdout redirected when paths are given; returns its wall time,
// peak resident memory and exit status. The peak is taken by /usr/bin/time: a child spawned
// straight from here would count this process's own memory as its peak.
Child Run(const std::vector<std::string>& args, const char* stdinPath = nullptr, const char* stdoutPath = nullptr,
          const std::string& peakFile = {})
{
    std::vector<std::string> command;
    if (!peakFile.empty())
        command = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinPath)
        posix_spawn_file_actions_addopen(&actions, 0, stdinPath, O_RDONLY, 0);
    if (stdoutPath)
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);

    Child child;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!peakFile.empty()) {
        QFile peak(QString::fromStdString(peakFile));
        if (peak.open(QIODevice::ReadOnly))
            child.peakMiB = peak.readAll().trimmed().toDouble() / 1024.0;   // KiB
    }
    return child;
}

// Motion blocks with sequence numbers and a comment block every 50 lines, CR LF line ends.
bool MakeProgram(const QString& path, double megabytes, long long& blocks)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const long long target = static_cast<long long>(megabytes * 1e6);
    QByteArray chunk;
    chunk.reserve(1 << 20);
    long long written = 0;
    unsigned seed = 12345;
    char line[128];
    blocks = 0;
    while (written < target) {
        ++blocks;
        int n;
        if (blocks % kCommentEvery == 0) {
            n = std::snprintf(line, sizeof line, "(FINISH PASS %lld - STEP 0.25 MM)\r\n", blocks / kCommentEvery);
        } else {
            seed = seed * 1103515245u + 12345u;
            const int x = static_cast<int>(seed % 200000) - 100000;
            seed = seed * 1103515245u + 12345u;
            const int y = static_cast<int>(seed % 200000) - 100000;
            seed = seed * 1103515245u + 12345u;
            const int z = static_cast<int>(seed % 20000);
            n = std::snprintf(line, sizeof line, "N%lld G01 X%d.%03d Y%d.%03d Z-%d.%03d F1500.0\r\n", blocks * 10 % 10000000,
                              x / 1000, std::abs(x % 1000), y / 1000, std::abs(y % 1000), z / 1000, z % 1000);
        }
        chunk.append(line, n);
        written += n;
        if (chunk.size() >= (1 << 20) - 128) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    return file.write(chunk) == chunk.size() && file.flush();
}

int PrepareOnly(const char* source, const char* prepared)
{
    tessel::MachineConfig machine;
    machine.eob = static_cast<int16_t>(tessel::EndOfBlock::Cr);
    machine.downComments = 1;
    machine.downSpaces = 1;
    const tessel::PreparationResult result = tessel::PrepareDownloadFile(
        machine, QFile::decodeName(source), QFile::decodeName(prepared), {}, tessel::BuiltInCodeTable());
    if (!result.ok) {
        std::fprintf(stderr, "%s%s\n", result.message.english, qPrintable(result.detail));
        return 1;
    }
    return 0;
}

long long FileSize(const QString& path)
{
    return QFile(path).size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--prepare") == 0)
        return PrepareOnly(argv[2], argv[3]);

    double megabytes = 120;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string source = QFile::encodeName(dir.filePath("finish.nc")).toStdString();
    const std::string prepared = QFile::encodeName(dir.filePath("tsl0001.tmp")).toStdString();
    const std::string trOut = QFile::encodeName(dir.filePath("tr.out")).toStdString();
    const std::string peakFile = QFile::encodeName(dir.filePath("peak")).toStdString();

    long long blocks = 0;
    if (!MakeProgram(QString::fromStdString(source), megabytes, blocks)) {
        std::fprintf(stderr, "cannot write the program\n");
        return 1;
    }
    const double sourceMiB = FileSize(QString::fromStdString(source)) / kMiB;
    std::printf("program: %.1f MiB, %lld blocks\n", sourceMiB, blocks);

    char self[4096];
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0)
        return 1;
    self[selfLength] = '\0';

    // Both read the program from the page cache.
    Run({"cat", source}, nullptr, "/dev/null");

    std::printf("%-6s %10s %10s %7s %14s %12s\n", "round", "prepare s", "tr s", "ratio", "prepare MiB", "tr MiB");
    double bestOurs = 1e9, bestTr = 1e9, peak = 0;
    for (int round = 1; round <= rounds; ++round) {
        const Child ours = Run({self, "--prepare", source, prepared}, nullptr, nullptr, peakFile);
        const Child tr = Run({"tr", "-d", " "}, source.c_str(), trOut.c_str(), peakFile);
        if (ours.status != 0 || tr.status != 0) {
            std::fprintf(stderr, "a child failed (prepare %d, tr %d)\n", ours.status, tr.status);
            return 1;
        }
        std::printf("%-6d %10.3f %10.3f %7.2f %14.1f %12.1f\n", round, ours.seconds, tr.seconds,
                    ours.seconds / tr.seconds, ours.peakMiB, tr.peakMiB);
        bestOurs = std::min(bestOurs, ours.seconds);
        bestTr = std::min(bestTr, tr.seconds);
        peak = std::max(peak, ours.peakMiB);
    }
    std::printf("prepared: %.1f MiB; best prepare %.3f s, best tr %.3f s, ratio %.2f (goal <= 1.30)\n",
                FileSize(QString::fromStdString(prepared)) / kMiB, bestOurs, bestTr, bestOurs / bestTr);
    std::printf("peak memory of prepare: %.1f MiB (goal <= %.1f MiB, the program plus 32 MiB)\n", peak,
                sourceMiB + 32);
    return 0;
}
