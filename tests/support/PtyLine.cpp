#include "tests/support/PtyLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace tessel::test {

namespace {

// Waits up to ms for the master to become ready for events, delivering the main thread's Qt
// events meanwhile when called on it (other threads, a scripted machine say, only wait).
void WaitOn(int fd, short events, int ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool pump = app && QThread::currentThread() == app->thread();
    if (pump) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ms = std::min(ms, 2);
    }
    pollfd p{fd, events, 0};
    ::poll(&p, 1, std::max(ms, 0));
}

} // namespace

PtyLine::PtyLine() { Make(); }

PtyLine::~PtyLine() { Close(); }

bool PtyLine::Reopen()
{
    Close();
    return Make();
}

bool PtyLine::Make()
{
    error_.clear();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        if (master >= 0)
            ::close(master);
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(master, name, sizeof name) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(master);
        return false;
    }
    const int keeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        ::close(master);
        return false;
    }
    termios tio{};
    ::tcgetattr(keeper, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(keeper, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    keeper_ = keeper;
    slavePath_ = QString::fromLocal8Bit(name);
    return true;
}

void PtyLine::Close()
{
    if (keeper_ >= 0)
        ::close(keeper_);
    if (master_ >= 0)
        ::close(master_);
    keeper_ = master_ = -1;
}

bool PtyLine::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QElapsedTimer timer;
    timer.start();
    while (done < bytes.size() && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            if (timer.elapsed() > 10000)
                return false;
            WaitOn(master_, POLLOUT, 10);
        }
    }
    return done == bytes.size();
}

QByteArray PtyLine::Read(int waitMs, int atLeast)
{
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    while (master_ >= 0) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, n);
            if (atLeast > 0 && got.size() >= atLeast)
                break;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        const qint64 left = waitMs - timer.elapsed();
        if (left <= 0)
            break;
        WaitOn(master_, POLLIN, int(left));
    }
    return got;
}

QByteArray PtyLine::ReadUntilQuiet(int quietMs, int limitMs)
{
    QByteArray got;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < limitMs) {
        const QByteArray more = Read(quietMs, 1);
        if (more.isEmpty())
            break;
        got += more;
    }
    return got;
}

void PtyLine::Discard()
{
    char buffer[4096];
    while (master_ >= 0 && ::read(master_, buffer, sizeof buffer) > 0) {
    }
}

} // namespace tessel::test
