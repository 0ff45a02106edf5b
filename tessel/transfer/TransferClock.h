#pragma once
// The time display of a download: elapsed time, characters per second and time remaining.
// Times come from a monotonic clock, so a change of the wall clock during a transfer does not
// upset them.

#include <QElapsedTimer>
#include <QString>
#include <optional>

namespace tessel {

// The longest remaining time shown: 18:12:15.
inline constexpr qint64 kMaxRemainingSeconds = 65535;
// The rate and remaining time first show at the sixth second, then every third second.
inline constexpr qint64 kFirstRateSecond = 6;
inline constexpr qint64 kRateEvery = 3;

// "hh:mm:ss"; hours wrap at 24.
QString FormatClock(qint64 seconds);

struct TimeFigures {
    QString elapsed;
    std::optional<QString> cps;        // empty optional: leave the panel as it is
    std::optional<QString> remaining;  // empty optional: leave it; empty text: clear it
};

// The figures after `elapsedMs` of a transfer of `total` bytes of which `sent` have gone.
TimeFigures TimeFiguresAt(qint64 elapsedMs, qint64 total, qint64 sent);

class TransferClock {
public:
    void Restart() { started_.start(); }
    qint64 ElapsedMs() const { return started_.isValid() ? started_.elapsed() : 0; }

private:
    QElapsedTimer started_;
};

} // namespace tessel
