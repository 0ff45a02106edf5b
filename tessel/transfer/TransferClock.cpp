#include "tessel/transfer/TransferClock.h"

#include <algorithm>

namespace tessel {

QString FormatClock(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    const qint64 hours = (seconds / 3600) % 24;
    const qint64 minutes = (seconds / 60) % 60;
    const qint64 secs = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

TimeFigures TimeFiguresAt(qint64 elapsedMs, qint64 total, qint64 sent)
{
    TimeFigures figures;
    const qint64 s = std::max<qint64>(elapsedMs, 0) / 1000;
    figures.elapsed = FormatClock(s);
    if (s < kFirstRateSecond || s % kRateEvery != 0)
        return figures;
    const qint64 rate = sent / s;
    figures.cps = QString::number(rate);
    if (sent == 0)
        return figures;
    if (rate == 0) {
        // Fewer characters than seconds: no honest estimate.
        figures.remaining = QString();
        return figures;
    }
    const qint64 left = std::max<qint64>(total - sent, 0) / rate;
    figures.remaining = FormatClock(std::min(left, kMaxRemainingSeconds));
    return figures;
}

} // namespace tessel
