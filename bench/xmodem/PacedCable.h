#pragma once
// A serial cable between two descriptors: each direction delivers its characters at the baud
// rate's pace, every one a character time after the one before it and never before it has
// been fully sent, as a real line does. Both ends may write as fast as they like; what they
// wrote ahead waits in the cable.

#include <atomic>
#include <cstdint>
#include <thread>

namespace tessel::bench {

class PacedCable {
public:
    // Relays between a and b (both made non-blocking) at `baud` with `bitsPerChar` per character.
    PacedCable(int a, int b, int baud, int bitsPerChar = 10);
    ~PacedCable();
    PacedCable(const PacedCable&) = delete;
    PacedCable& operator=(const PacedCable&) = delete;

    uint64_t Delivered() const { return delivered_; }

private:
    void Run();

    int fds_[2];
    int64_t charNs_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> delivered_{0};
    std::thread thread_;
};

} // namespace tessel::bench
