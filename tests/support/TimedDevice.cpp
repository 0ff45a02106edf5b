#include "tests/support/TimedDevice.h"

#include <algorithm>
#include <chrono>

namespace tessel::test {

void HandedRuns::Add(int64_t atNs, const char* data, int length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    runs_.push_back({atNs, QByteArray(data, length)});
}

std::vector<HandedRun> HandedRuns::Runs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
}

std::vector<int64_t> HandedRuns::LineStarts(int64_t charNs) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int64_t> starts;
    int64_t lineFreeAt = 0;
    for (const HandedRun& run : runs_) {
        for (qsizetype i = 0; i < run.bytes.size(); ++i) {
            const int64_t start = std::max(lineFreeAt, run.atNs);
            starts.push_back(start);
            lineFreeAt = start + charNs;
        }
    }
    return starts;
}

QByteArray HandedRuns::Bytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QByteArray all;
    for (const HandedRun& run : runs_)
        all += run.bytes;
    return all;
}

int TimedDevice::Write(const char* data, int length)
{
    // Noted before the driver has the characters: the port counts its line time from after, so
    // what it believes sent is never later than what is laid out here.
    const int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch()).count();
    const int n = PosixSerialDevice::Write(data, length);
    if (n > 0)
        runs_->Add(at, data, n);
    return n;
}

} // namespace tessel::test
