#include "PacedCable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace tessel::bench {

namespace {

// Characters due within this much of each other are delivered together: a real UART hands its
// receiver a few at a time too, and the relay's own thread stays cheap.
constexpr int64_t kBatchNs = 250'000;

int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Direction {
    int from;
    int to;
    std::deque<std::pair<int64_t, char>> wire;   // (when it has arrived, character)
    int64_t lineFreeAt = 0;                        // when the last character queued has been sent
    int64_t lastDelivery = 0;
};

} // namespace

PacedCable::PacedCable(int a, int b, int baud, int bitsPerChar)
    : fds_{a, b}, charNs_(int64_t(1'000'000'000) * bitsPerChar / std::max(baud, 1))
{
    for (int fd : fds_)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

PacedCable::~PacedCable()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void PacedCable::Run()
{
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    Direction dirs[2] = {{fds_[0], fds_[1], {}, 0, 0}, {fds_[1], fds_[0], {}, 0, 0}};
    char buffer[4096];
    while (!stop_) {
        const int64_t now = NowNs();
        int64_t wakeAt = now + 20'000'000;   // look at the stop flag now and then
        for (Direction& d : dirs) {
            // What has fully arrived goes to the far end; what the far end cannot take yet
            // stays on the wire.
            size_t due = 0;
            while (due < d.wire.size() && d.wire[due].first <= now)
                ++due;
            size_t done = 0;
            while (done < due) {
                const size_t n = std::min(due - done, sizeof buffer);
                for (size_t i = 0; i < n; ++i)
                    buffer[i] = d.wire[done + i].second;
                const ssize_t w = ::write(d.to, buffer, n);
                if (w <= 0)
                    break;
                done += size_t(w);
                delivered_ += uint64_t(w);
            }
            d.wire.erase(d.wire.begin(), d.wire.begin() + long(done));
            if (done > 0)
                d.lastDelivery = now;
            if (!d.wire.empty())
                wakeAt = std::min(wakeAt, std::max(d.wire.front().first, d.lastDelivery + kBatchNs));
        }
        pollfd fds[2] = {{dirs[0].from, POLLIN, 0}, {dirs[1].from, POLLIN, 0}};
        const int64_t waitNs = std::max<int64_t>(0, wakeAt - NowNs());
        timespec ts{time_t(waitNs / 1'000'000'000), long(waitNs % 1'000'000'000)};
        if (::ppoll(fds, 2, &ts, nullptr) <= 0)
            continue;
        const int64_t at = NowNs();
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = ::read(dirs[k].from, buffer, sizeof buffer);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // A closed end: wait for the far end's characters only.
                    timespec pause{0, 2'000'000};
                    ::nanosleep(&pause, nullptr);
                }
                continue;
            }
            Direction& d = dirs[k];
            for (ssize_t i = 0; i < n; ++i) {
                d.lineFreeAt = std::max(d.lineFreeAt, at) + charNs_;
                d.wire.emplace_back(d.lineFreeAt, buffer[i]);
            }
        }
    }
}

} // namespace tessel::bench
