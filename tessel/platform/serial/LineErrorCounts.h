#pragma once
// Line errors counted by the driver: what a port reports since it opened, and what a device
// reports since it did.

#include <cstdint>

namespace tessel {

struct LineErrorCounts {
    uint64_t overrun = 0;
    uint64_t parity = 0;
    uint64_t framing = 0;
    uint64_t breaks = 0;
    uint64_t bufferOverrun = 0;

    bool operator==(const LineErrorCounts&) const = default;
};

// What `later` counted more than `earlier`: the errors between two readings.
LineErrorCounts operator-(const LineErrorCounts& later, const LineErrorCounts& earlier);

} // namespace tessel
