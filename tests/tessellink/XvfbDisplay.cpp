/*
 * Starts a private Xvfb child process, learns its display number over a pipe through -displayfd,
 * and stops the server on destruction. The constructor finds the program and forks, and the child
 * execs with only the pipe's write end inherited. The parent then reads the number line within 60
 * seconds. Any failure leaves name empty and sets error. The destructor sends SIGTERM, polls for
 * up to 10 seconds, then sends SIGKILL and reaps the child.
 */
#include "XvfbDisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessellink::test {

namespace {

// A loaded machine can take a while to start a server; this only bounds a broken one.
constexpr int kStartLimitMs = 60'000;
constexpr int kStopLimitMs = 10'000;

} // namespace

QString XvfbDisplay::Program()
{
    return QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
}

XvfbDisplay::XvfbDisplay(const QByteArray& screen)
{
    const QByteArray program = Program().toLocal8Bit();
    if (program.isEmpty()) {
        error = QStringLiteral("Xvfb is not installed");
        return;
    }
    int fds[2];
    // Both ends are close-on-exec so that other children never inherit them; only the forked child
    // clears the flag, and only on the write end it hands to Xvfb.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = QStringLiteral("pipe failed");
        return;
    }
    // Built before fork, so the child needs no allocation before exec.
    const QByteArray fdText = QByteArray::number(fds[1]);
    const char* argv[] = {program.constData(), "-displayfd", fdText.constData(), "-nolisten", "tcp",
                          "-screen", "0", screen.constData(), nullptr};
    pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        fcntl(fds[1], F_SETFD, 0);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        execv(argv[0], const_cast<char* const*>(argv));
        // Reached only if execv fails.
        _exit(127);
    }
    // The parent drops its copy of the write end, so a server that exits without writing gives end
    // of file at once instead of a wait until the deadline.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        error = QStringLiteral("fork failed");
        return;
    }

    // The server writes its display number and a new line once it accepts clients.
    QByteArray number;
    const QDeadlineTimer deadline(kStartLimitMs);
    while (!number.endsWith('\n')) {
        pollfd readable{fds[0], POLLIN, 0};
        // remainingTime is in milliseconds; once the deadline has expired it is 0, and poll
        // returns at once.
        const int ready = poll(&readable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        char c = 0;
        // A timeout, a poll error, end of file or a failed read ends the loop. Reading one byte at
        // a time stops exactly at the new line.
        if (ready <= 0 || read(fds[0], &c, 1) != 1)
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        error = QStringLiteral("Xvfb did not report its display");
        return;
    }
    // For example, "3\n" becomes ":3".
    name = ':' + number.trimmed();
}

XvfbDisplay::~XvfbDisplay()
{
    // pid stays -1 when the program is missing or the pipe or fork failed. A server that was
    // forked but never reported a number is still stopped here.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const QDeadlineTimer deadline(kStopLimitMs);
    // With WNOHANG, waitpid returns 0 while the child runs; it returns the pid once reaped, or -1
    // on error, and either ends the wait.
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        usleep(10'000);
    }
}

} // namespace tessellink::test
