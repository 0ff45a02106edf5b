#include "tessel/platform/serial/LineWait.h"

#include <poll.h>
#include <unistd.h>

namespace tessel {

short WaitOnLine(int fd, short events, int wakeFd, int64_t timeoutNs)
{
    pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    timespec ts{};
    timespec* limit = nullptr;
    if (timeoutNs >= 0) {
        ts.tv_sec = static_cast<time_t>(timeoutNs / 1000000000);
        ts.tv_nsec = static_cast<long>(timeoutNs % 1000000000);
        limit = &ts;
    }
    const int n = ::ppoll(fds, wakeFd >= 0 ? 2 : 1, limit, nullptr);
    if (n <= 0)
        return 0;
    if (wakeFd >= 0 && (fds[1].revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t r = ::read(wakeFd, &count, sizeof count);
    }
    return fds[0].revents;
}

unsigned WaitResultOf(short revents)
{
    unsigned result = 0;
    if (revents & POLLIN)
        result |= SerialDevice::Readable;
    if (revents & (POLLHUP | POLLERR | POLLNVAL))
        result |= SerialDevice::Hangup;
    return result;
}

} // namespace tessel
