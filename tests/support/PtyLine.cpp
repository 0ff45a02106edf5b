#include "tests/support/PtyLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <poll.h>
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

PtyLine::PtyLine() { pair_.Open(error_); }

PtyLine::~PtyLine() = default;

bool PtyLine::Reopen()
{
    pair_.Close();
    error_.clear();
    return pair_.Open(error_);
}

void PtyLine::Close() { pair_.Close(); }

bool PtyLine::Write(const QByteArray& bytes)
{
    qsizetype done = 0;
    QElapsedTimer timer;
    timer.start();
    while (done < bytes.size() && Master() >= 0) {
        const ssize_t n = ::write(Master(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            if (timer.elapsed() > 10000)
                return false;
            WaitOn(Master(), POLLOUT, 10);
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
    while (Master() >= 0) {
        const ssize_t n = ::read(Master(), buffer, sizeof buffer);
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
        WaitOn(Master(), POLLIN, int(left));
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
    while (Master() >= 0 && ::read(Master(), buffer, sizeof buffer) > 0) {
    }
}

} // namespace tessel::test
