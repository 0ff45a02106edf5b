#pragma once
// The machine's end of a pseudo-terminal line: the port opens the slave, the test holds the
// master. A reader thread keeps everything the port sends.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tessel::test {

class PtyPeer {
public:
    PtyPeer()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        char name[128] = {};
        if (::ptsname_r(master, name, sizeof name) != 0)
            return;
        slavePath = QString::fromLocal8Bit(name);
        // Hold the slave open ourselves so the line never hangs up between the port's opens.
        holder = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (holder >= 0) {
            termios tio {};
            ::tcgetattr(holder, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(holder, TCSANOW, &tio);
        }
        reader = std::thread([this] { ReadLoop(); });
    }

    ~PtyPeer()
    {
        stop = true;
        if (reader.joinable())
            reader.join();
        if (holder >= 0)
            ::close(holder);
        if (master >= 0)
            ::close(master);
    }

    bool Ok() const { return master >= 0 && !slavePath.isEmpty(); }
    QString SlavePath() const { return slavePath; }

    void Write(const QByteArray& bytes)
    {
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(master, p, static_cast<size_t>(left));
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return;
            }
            p += n;
            left -= n;
        }
    }

    QByteArray Received() const
    {
        std::lock_guard<std::mutex> hold(mutex);
        return received;
    }

private:
    void ReadLoop()
    {
        char buffer[4096];
        while (!stop) {
            pollfd pfd {master, POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0 || !(pfd.revents & POLLIN))
                continue;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> hold(mutex);
                received.append(buffer, n);
            }
        }
    }

    int master = -1;
    int holder = -1;
    QString slavePath;
    std::atomic<bool> stop{false};
    std::thread reader;
    mutable std::mutex mutex;
    QByteArray received;
};

} // namespace tessel::test
