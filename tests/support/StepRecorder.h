#pragma once
// Records the calls a port makes to its registered step function.

#include "tessel/platform/serial/ComPort.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tessel::test {

class StepRecorder {
public:
    ComPort::StepFunction Function()
    {
        return [this](unsigned message, TriggerHandle handle) {
            const int now = ++inside_;
            int seen = maxInside_;
            while (now > seen && !maxInside_.compare_exchange_weak(seen, now)) {}
            {
                std::lock_guard<std::mutex> lock(mutex_);
                calls_.emplace_back(message, handle);
                thread_ = std::this_thread::get_id();
            }
            --inside_;
        };
    }
    bool Saw(unsigned message, TriggerHandle handle) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::find(calls_.begin(), calls_.end(), std::make_pair(message, handle)) != calls_.end();
    }
    int Count(unsigned message) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return int(std::count_if(calls_.begin(), calls_.end(), [&](const auto& c) { return c.first == message; }));
    }
    std::thread::id Thread() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return thread_;
    }
    int MaxConcurrent() const { return maxInside_; }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<unsigned, TriggerHandle>> calls_;
    std::thread::id thread_;
    std::atomic<int> inside_{0};
    std::atomic<int> maxInside_{0};
};

} // namespace tessel::test
