// demoline: a serial line for a program that talks on its standard input and output.
//
// It makes a pseudo-terminal pair, enters the device in Tessel's port map as COM<n>, prints
// the device path and runs the program at the far end of the line, carrying the bytes between
// the line and the program's standard input and output:
//
//   demoline --port-map demo.ports --com 2 --start-on '\x12' --ready 'READY' -- rx -c got.nc
//
// puts lrzsz's XMODEM receiver at the end of COM2 the way a lathe's control listens for a
// program: it waits for the download Start string (here DC2, "tape reader on"), answers with
// the Ready string, arms its receiver a moment later and, once the program is in, waits for the
// next Start. Without --start-on the program starts at once; --repeat starts it again each time
// it ends. --trace <file> logs what goes each way. It stops on SIGINT or SIGTERM and stops the
// program too.

#include "tessel/platform/serial/PortMap.h"
#include "tools/machinesim/MachineSim.h"
#include "tools/machinesim/PtyPair.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>

namespace {

volatile sig_atomic_t stopRequested = 0;
FILE* trace = nullptr;

void OnSignal(int) { stopRequested = 1; }

// A program that ends this quickly this often in a row is not going to work (not installed,
// wrong options): stop instead of restarting it for ever.
constexpr int kQuickExitSeconds = 1;
constexpr int kQuickExitsToGiveUp = 3;
// Pause before a restart, so a failing program never spins a core.
constexpr long kRestartPauseNs = 200'000'000;
// The control answers the Start string after a moment, as one does that arms its tape reader
// first; a PC that is still setting up its wait for Ready must not miss the answer.
constexpr long kAnswerDelayNs = 50'000'000;
// Between Ready and the receiver's first call: the PC has set up its sender by then (an XMODEM
// sender drops what arrived before it started, and rx calls again only after 13 s).
constexpr long kArmDelayNs = 300'000'000;
constexpr int kPollMs = 200;
// How late each byte arrives at the other end of the line.
constexpr int64_t kLineDelayNs = 5'000'000;

int64_t NowNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// --trace: every read from either end, with the time and the bytes in hex.
void Trace(int64_t now, const char* direction, const char* bytes, ssize_t n)
{
    if (!trace || n <= 0)
        return;
    std::fprintf(trace, "%10.3f %s %zd:", double(now % 1'000'000'000'000) / 1e9, direction, n);
    for (ssize_t i = 0; i < n && i < 16; ++i)
        std::fprintf(trace, " %02x", static_cast<unsigned char>(bytes[i]));
    std::fprintf(trace, n > 16 ? " ...\n" : "\n");
    std::fflush(trace);
}

struct Options {
    QString portMap;
    int com = 0;
    bool repeat = false;
    QByteArray startOn;
    QByteArray ready;
    int programAt = -1;
};

int Usage()
{
    std::fprintf(stderr,
                 "Usage: demoline --port-map <file> --com <n> [--repeat] [--start-on <text> [--ready <text>]]\n"
                 "                [--trace <file>] -- <program> [arguments]\n"
                 "Makes a pseudo-terminal line, writes COM<n>=<device> into the port map, prints the\n"
                 "device and runs the program with the line's far end as its standard input and output.\n"
                 "--start-on: run it each time the text arrives (after answering with --ready).\n"
                 "Texts take C escapes (\\r \\n \\xHH).\n");
    return 2;
}

bool Parse(int argc, char* argv[], Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--port-map" && hasValue) {
            o.portMap = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--com" && hasValue) {
            o.com = std::atoi(argv[++i]);
        } else if (arg == "--repeat") {
            o.repeat = true;
        } else if (arg == "--start-on" && hasValue) {
            o.startOn = tessel::sim::DecodeEscapes(argv[++i]);
        } else if (arg == "--ready" && hasValue) {
            o.ready = tessel::sim::DecodeEscapes(argv[++i]);
        } else if (arg == "--trace" && hasValue) {
            trace = std::fopen(argv[++i], "w");
        } else if (arg == "--") {
            o.programAt = i + 1;
            break;
        } else {
            return false;
        }
    }
    return !o.portMap.isEmpty() && o.com >= 1 && o.com <= 9 && o.programAt > 0 && o.programAt < argc;
}

// Reads the line until `text` has arrived; false when asked to stop first.
bool WaitFor(int fd, const QByteArray& text)
{
    QByteArray tail;
    while (!stopRequested) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        Trace(NowNs(), "PC>", buffer, n);
        tail.append(buffer, n);
        if (tail.contains(text))
            return true;
        tail = tail.right(text.size());
    }
    return false;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void Pause(long ns)
{
    timespec pause{0, ns};
    ::nanosleep(&pause, nullptr);
}

// One direction of the line: what was read, held until the line would have carried it.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<std::pair<int64_t, char>> inFlight;   // release time, byte

    const char* name = "";

    // The bytes read (0 at the end of a pipe).
    ssize_t Read(int64_t now)
    {
        char buffer[4096];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        Trace(now, name, buffer, n);
        for (ssize_t i = 0; i < n; ++i)
            inFlight.emplace_back(now + kLineDelayNs, buffer[i]);
        return n;
    }
    void Deliver(int64_t now)
    {
        QByteArray due;
        while (!inFlight.empty() && inFlight.front().first <= now) {
            due.append(inFlight.front().second);
            inFlight.pop_front();
        }
        if (!due.isEmpty())
            WriteAll(to, due);
    }
    // Milliseconds until the next byte is due (-1: nothing waiting).
    int WaitMs(int64_t now) const
    {
        if (inFlight.empty())
            return -1;
        return int(std::max<int64_t>(0, inFlight.front().first - now) / 1'000'000) + 1;
    }
};

pid_t Start(int input, int output, char* const* argv)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::execvp(argv[0], argv);
        std::fprintf(stderr, "demoline: cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    return pid;
}

// Runs the program and carries the bytes between it and Tessel's line, each a moment late as
// on a real cable. The program talks through pipes, not a terminal of its own: lrzsz's rx
// empties its terminal's queues as it finishes, and on a pseudo-terminal that would throw away
// its last ACK before we had read it (on a real port the ACK is on the wire by then).
// Returns the program's exit code once it has ended and everything it sent has reached Tessel.
int RunProgram(int tesselFd, char* const* argv)
{
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return 1;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return 1;
    }
    const pid_t pid = Start(toChild[0], fromChild[1], argv);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (pid < 0) {
        std::fprintf(stderr, "demoline: cannot start %s: %s\n", argv[0], std::strerror(errno));
        ::close(toChild[1]);
        ::close(fromChild[0]);
        return 127;
    }
    // A program that has stopped reading must not hold us up.
    ::fcntl(toChild[1], F_SETFL, ::fcntl(toChild[1], F_GETFL) | O_NONBLOCK);
    const int nearEnd = fromChild[0];
    Direction toProgram{tesselFd, toChild[1], {}, "PC>"};
    Direction toTessel{nearEnd, tesselFd, {}, "<M "};
    int status = 0;
    bool running = true;
    while (running || !toTessel.inFlight.empty()) {
        if (stopRequested && running)
            ::kill(pid, SIGTERM);
        if (running && ::waitpid(pid, &status, WNOHANG) == pid) {
            running = false;
            // Its last words (the ACK of the end of transmission) may still be in the pipe.
            ::fcntl(nearEnd, F_SETFL, ::fcntl(nearEnd, F_GETFL) | O_NONBLOCK);
            while (toTessel.Read(NowNs()) > 0) {
            }
        }
        int64_t now = NowNs();
        toProgram.Deliver(now);
        toTessel.Deliver(now);
        int waitMs = kPollMs;
        for (const Direction* d : {&toProgram, &toTessel}) {
            const int due = d->WaitMs(now);
            if (due >= 0)
                waitMs = std::min(waitMs, due);
        }
        if (!running) {
            if (!toTessel.inFlight.empty())
                ::poll(nullptr, 0, waitMs);
            continue;
        }
        pollfd fds[2] = {{tesselFd, POLLIN, 0}, {nearEnd, POLLIN, 0}};
        if (::poll(fds, 2, waitMs) <= 0)
            continue;
        now = NowNs();
        if (fds[0].revents & POLLIN)
            toProgram.Read(now);
        if (fds[1].revents & POLLIN)
            toTessel.Read(now);
    }
    ::close(toChild[1]);
    ::close(nearEnd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    Options o;
    if (!Parse(argc, argv, o))
        return Usage();

    tessel::sim::PtyPair line;
    QString error;
    if (!line.Open(error)) {
        std::fprintf(stderr, "demoline: %s\n", qPrintable(error));
        return 1;
    }
    // The program reads and writes the line the ordinary, blocking way.
    const int lineFd = line.MasterFd();
    ::fcntl(lineFd, F_SETFL, ::fcntl(lineFd, F_GETFL) & ~O_NONBLOCK);
    QMap<int, QString> ports = tessel::ReadPortMap(o.portMap);
    ports.insert(o.com, line.SlavePath());
    if (!tessel::WritePortMap(o.portMap, ports)) {
        std::fprintf(stderr, "demoline: cannot write the port map %s\n", qPrintable(o.portMap));
        return 1;
    }
    std::printf("%s\n", qPrintable(line.SlavePath()));
    std::fflush(stdout);

    // No SA_RESTART: a signal ends the waits at once.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A program that ends while bytes are on their way to it must not end us too.
    ::signal(SIGPIPE, SIG_IGN);

    char* const* program = argv + o.programAt;
    int quickExits = 0;
    int exitCode = 0;
    while (!stopRequested) {
        if (!o.startOn.isEmpty()) {
            if (!WaitFor(lineFd, o.startOn))
                break;
            Pause(kAnswerDelayNs);
            Trace(NowNs(), "<M ", o.ready.constData(), o.ready.size());
            if (!o.ready.isEmpty() && !WriteAll(lineFd, o.ready))
                return 1;
            Pause(kArmDelayNs);
        }
        const time_t started = std::time(nullptr);
        exitCode = RunProgram(lineFd, program);
        if ((o.startOn.isEmpty() && !o.repeat) || stopRequested)
            break;
        quickExits = std::time(nullptr) - started <= kQuickExitSeconds ? quickExits + 1 : 0;
        if (exitCode == 127 || quickExits >= kQuickExitsToGiveUp) {
            std::fprintf(stderr, "demoline: %s keeps ending at once; giving up\n", program[0]);
            return 1;
        }
        Pause(kRestartPauseNs);
    }
    return stopRequested ? 0 : exitCode;
}
