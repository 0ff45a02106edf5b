#include "tessel/platform/serial/TcpConnect.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel {

namespace {

using Clock = std::chrono::steady_clock;

// A server that stops answering is given up after about half a minute, idle or not.
constexpr int kKeepIdleS = 10;
constexpr int kKeepIntervalS = 5;
constexpr int kKeepProbes = 3;
constexpr unsigned kUserTimeoutMs = 30000;

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)).toLower(); }

// 0 once connected, else an errno (ETIMEDOUT when the time ran out).
int ConnectWithin(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline)
{
    if (::connect(fd, address, length) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return ETIMEDOUT;
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? ETIMEDOUT : errno;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return errno;
        return error;
    }
}

} // namespace

void SetLineSocketOptions(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepProbes, sizeof kKeepProbes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUserTimeoutMs, sizeof kUserTimeoutMs);
}

TcpConnection ConnectTcp(const QString& host, int port, std::chrono::milliseconds limit)
{
    TcpConnection result;
    result.error = PortOpenError::NoSuchDevice;
    const auto deadline = Clock::now() + limit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int lookup = ::getaddrinfo(name.constData(), service.constData(), &hints, &found);
    if (lookup != 0) {
        result.reason = lookup == EAI_NONAME || lookup == EAI_NODATA
            ? QStringLiteral("host not found")
            : QString::fromLocal8Bit(::gai_strerror(lookup)).toLower();
        return result;
    }
    int lastError = ECONNREFUSED;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        SetLineSocketOptions(fd);
        lastError = ConnectWithin(fd, a->ai_addr, a->ai_addrlen, deadline);
        if (lastError == 0) {
            result.fd = fd;
            result.error = PortOpenError::None;
            break;
        }
        ::close(fd);
        if (lastError == ETIMEDOUT)
            break;
    }
    ::freeaddrinfo(found);
    if (result.fd < 0) {
        result.reason = lastError == ETIMEDOUT
            ? QStringLiteral("no answer within %1 s").arg(double(limit.count()) / 1000.0)
            : SystemText(lastError);
    }
    return result;
}

} // namespace tessel
