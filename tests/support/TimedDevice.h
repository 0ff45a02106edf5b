#pragma once
// A real serial device (the slave of a pseudo-terminal, say) that notes when the port handed
// it each run of characters. Laid on the line at its pace, the runs show what a machine sees
// on a real wire, gaps included, however late a busy computer lets the far end read them.

#include "tessel/platform/serial/PosixSerialDevice.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tessel::test {

struct HandedRun {
    int64_t atNs;          // steady clock, just before the driver took it
    QByteArray bytes;
};

class HandedRuns {
public:
    void Add(int64_t atNs, const char* data, int length);
    std::vector<HandedRun> Runs() const;
    // For every character handed over, in order: when its first bit goes on the line, each
    // character taking charNs and none starting before it was handed over.
    std::vector<int64_t> LineStarts(int64_t charNs) const;
    QByteArray Bytes() const;

private:
    mutable std::mutex mutex_;
    std::vector<HandedRun> runs_;
};

class TimedDevice final : public PosixSerialDevice {
public:
    explicit TimedDevice(std::shared_ptr<HandedRuns> runs) : runs_(std::move(runs)) {}
    int Write(const char* data, int length) override;

private:
    std::shared_ptr<HandedRuns> runs_;
};

} // namespace tessel::test
