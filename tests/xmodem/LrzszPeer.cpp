/*
 * Runs a program found on PATH as a child process whose standard input and output are one end of a
 * Unix socket pair, with its standard error going to a file in the work directory. Start spawns
 * the child and starts a relay thread that copies bytes both ways between the socket and the line
 * descriptor. The relay ends when stop is set or the child's end of the socket closes. WaitExit
 * reaps the child and joins the relay. The destructor terminates a child not yet reaped, then
 * stops the relay and closes the socket.
 */
#include "LrzszPeer.h"

#include "tests/support/TestLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace tessel::test {

namespace {

// Writes all of bytes to a descriptor that may be non-blocking.
// To the program's socket without SIGPIPE: once it has gone, what the line brings goes nowhere.
bool WriteAll(int fd, const char* data, size_t size, const std::atomic<bool>& stop, bool socket = false)
{
    // A set stop ends the loop and still returns true, so the caller's own stop check ends the
    // relay.
    while (size > 0 && !stop) {
        const ssize_t n = socket ? ::send(fd, data, size, MSG_NOSIGNAL) : ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        // EAGAIN, EINTR and a zero-byte write wait up to 10 ms for room and retry; any other error
        // returns false, which ends the relay.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd pfd {fd, POLLOUT, 0};
        ::poll(&pfd, 1, 10);
    }
    return true;
}

} // namespace

bool LrzszPeer::Available(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool LrzszPeer::Start(const QString& program, const QStringList& args, int fd, const QString& workDir)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    int pair[2];
    // SOCK_CLOEXEC keeps the parent's end out of the child; the dup2 copies onto 0 and 1 are made
    // without it, so they survive the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;

    errorPath = workDir + QStringLiteral("/") + program + QStringLiteral(".stderr");
    const QByteArray dir = workDir.toLocal8Bit();
    const QByteArray err = errorPath.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    // Truncated on each start, so ErrorOutput shows only this run's standard error.
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

    // words owns the argument bytes and argv points into them, so words must outlive posix_spawn.
    std::vector<QByteArray> words {path.toLocal8Bit()};
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (rc != 0) {
        pid = -1;
        ::close(pair[0]);
        return false;
    }
    socketFd = pair[0];
    lineFd = fd;
    stop = false;
    relay = std::thread([this] { Relay(); });
    return true;
}

void LrzszPeer::Relay()
{
    char buf[16384];
    while (!stop) {
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {lineFd, POLLIN, 0}};
        // The 20 ms timeout lets the loop recheck stop even on a silent line.
        if (::poll(fds, 2, 20) <= 0)
            continue;
        // POLLHUP and POLLERR are included so a closed child end is read to 0 or an error, and the
        // relay returns.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::read(socketFd, buf, sizeof buf);
            if (n <= 0)
                return;   // the program has gone; what it wrote last is on the line
            if (!WriteAll(lineFd, buf, size_t(n), stop))
                return;
        }
        // A failed or empty read from the line is ignored, and the loop polls again.
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::read(lineFd, buf, sizeof buf);
            if (n > 0 && !WriteAll(socketFd, buf, size_t(n), stop, true))
                return;
        }
    }
}

bool LrzszPeer::WaitExit(int timeoutMs)
{
    if (pid < 0)
        return true;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // A child killed by a signal reports 128 plus the signal number.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            pid = -1;
            if (relay.joinable())
                relay.join();
            return true;
        }
        // Keeps this thread's events running between reap attempts.
        PumpFor(2);
    }
    return false;
}

QString LrzszPeer::ErrorOutput() const
{
    QFile f(errorPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll());
}

LrzszPeer::~LrzszPeer()
{
    // The blocking waitpid reaps the terminated child before the relay is stopped and joined.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    stop = true;
    if (relay.joinable())
        relay.join();
    if (socketFd >= 0)
        ::close(socketFd);
}

} // namespace tessel::test
