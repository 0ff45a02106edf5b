/*
 * Holds the test helpers for a pseudo-terminal line: making sure a Qt application exists, pumping
 * its events, and PtyLine. PtyLine opens a fresh pty, keeps its master end non-blocking, and
 * exposes the slave path to the code under test. Send, Read and ReadUntilQuiet loop on the master,
 * processing Qt events and polling briefly between attempts, so that code running on the same
 * thread keeps making progress.
 */
#include "PtyLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tessel::test {

// Creates the application only once; argc, argv and the app are static because QCoreApplication
// needs its arguments to outlive it.
void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "xmodem_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

void PumpEvents(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The do-while processes events at least once, even when ms is zero or negative.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (ms > 0)
            QThread::usleep(500);
    } while (clock.elapsed() < ms);
}

// Any failure returns early, leaving master at its initial value.
PtyLine::PtyLine()
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        ::close(fd);
        return;
    }
    char name[128];
    if (::ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        return;
    }
    slavePath = QString::fromLocal8Bit(name);
    // A slave descriptor held open in raw mode keeps the line configured and passes bytes through
    // without echo or line editing.
    keeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper >= 0) {
        termios tio {};
        ::tcgetattr(keeper, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(keeper, TCSANOW, &tio);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    master = fd;
}

PtyLine::~PtyLine()
{
    if (keeper >= 0)
        ::close(keeper);
    if (master >= 0)
        ::close(master);
}

void PtyLine::Send(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Blocks until every byte is written; when the pty buffer is full it waits up to 5 ms and
        // processes events before retrying.
        const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        pollfd pfd {master, POLLOUT, 0};
        ::poll(&pfd, 1, 5);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QByteArray PtyLine::Read(int n, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    char buf[4096];
    // Returns at most n bytes, and fewer if timeoutMs runs out first.
    while (got.size() < n && clock.elapsed() < timeoutMs) {
        const ssize_t r = ::read(master, buf, std::min<size_t>(sizeof buf, size_t(n - got.size())));
        if (r > 0) {
            got.append(buf, r);
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pollfd pfd {master, POLLIN, 0};
        ::poll(&pfd, 1, 2);
    }
    return got;
}

QByteArray PtyLine::ReadUntilQuiet(int quietMs, int limitMs)
{
    QByteArray got;
    QElapsedTimer total;
    QElapsedTimer quiet;
    total.start();
    quiet.start();
    char buf[4096];
    // Ends once quietMs passes with no new byte, or limitMs passes in total.
    while (quiet.elapsed() < quietMs && total.elapsed() < limitMs) {
        const ssize_t r = ::read(master, buf, sizeof buf);
        if (r > 0) {
            got.append(buf, r);
            quiet.restart();
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pollfd pfd {master, POLLIN, 0};
        ::poll(&pfd, 1, 2);
    }
    return got;
}

void PtyLine::Discard()
{
    char buf[4096];
    // The non-blocking read fails once the buffer is empty, which ends the drain.
    while (::read(master, buf, sizeof buf) > 0) {
    }
}

} // namespace tessel::test
