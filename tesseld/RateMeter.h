#pragma once
// Characters per second over the last few seconds, from a count sampled now and then: what an
// operator watching a line wants, rather than the average since the start.

#include <QtGlobal>
#include <deque>
#include <utility>

namespace tessel {

class RateMeter {
public:
    explicit RateMeter(qint64 windowMs = 3000) : windowMs_(windowMs) {}

    void Reset() { samples_.clear(); }

    // The count at `nowMs` (a steady clock); returns the rate over the window.
    qint64 Sample(qint64 nowMs, qint64 count)
    {
        samples_.emplace_back(nowMs, count);
        while (samples_.size() > 2 && nowMs - samples_[1].first >= windowMs_)
            samples_.pop_front();
        const auto& [firstMs, firstCount] = samples_.front();
        const qint64 spanMs = nowMs - firstMs;
        return spanMs > 0 ? (count - firstCount) * 1000 / spanMs : 0;
    }

private:
    qint64 windowMs_;
    std::deque<std::pair<qint64, qint64>> samples_;
};

} // namespace tessel
