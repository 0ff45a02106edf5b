#pragma once
// A serial device that records, on the port's own thread, when each Xoff and Xon came in and
// when each write went out, so that the bench can tell the port's share of an overrun from
// the test line's: what an ideal line would have had queued when the machine sent its Xoff,
// what the port wrote while the Xoff was on its way, and what it wrote after it had the Xoff
// (which must be nothing).

#include "tessel/platform/serial/PosixSerialDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace tessel::bench {

inline int64_t SteadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

class XoffWatch : public PosixSerialDevice {
public:
    struct Sent {
        int64_t at;
        int count;
    };
    std::vector<int64_t> xoffReadNs;   // when the port read each Xoff
    std::vector<int64_t> xonReadNs;
    std::vector<Sent> writes;       // in time order

    int Read(char* buffer, int maxLength) override
    {
        const int n = PosixSerialDevice::Read(buffer, maxLength);
        const int64_t now = SteadyNs();
        for (int i = 0; i < n; ++i) {
            if (buffer[i] == 0x13)
                xoffReadNs.push_back(now);
            else if (buffer[i] == 0x11)
                xonReadNs.push_back(now);
        }
        return n;
    }

    int Write(const char* data, int length) override
    {
        const int n = PosixSerialDevice::Write(data, length);
        if (n > 0)
            writes.push_back({SteadyNs(), n});
        return n;
    }

    // Characters written in (from, to].
    int WrittenBetween(int64_t from, int64_t to) const
    {
        auto atOrBefore = [](const Sent& w, int64_t t) { return w.at <= t; };
        auto first = std::lower_bound(writes.begin(), writes.end(), from, atOrBefore);
        int count = 0;
        for (; first != writes.end() && first->at <= to; ++first)
            count += first->count;
        return count;
    }

    // Characters an ideal line would still have to send at time t, had it been fed these
    // writes: each character starts when written or when the one before it ends.
    int QueuedAt(int64_t t, int64_t charNs) const
    {
        int64_t busyUntil = 0;
        for (const auto& w : writes) {
            if (w.at > t)
                break;
            busyUntil = std::max(busyUntil, w.at) + charNs * w.count;
        }
        return busyUntil > t ? int((busyUntil - t + charNs - 1) / charNs) : 0;
    }
};

} // namespace tessel::bench
