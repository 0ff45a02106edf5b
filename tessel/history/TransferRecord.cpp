#include "tessel/history/TransferRecord.h"

namespace tessel {

QString OutcomeCode(TransferOutcome outcome)
{
    switch (outcome) {
    case TransferOutcome::Running: return QStringLiteral("running");
    case TransferOutcome::Complete: return QStringLiteral("complete");
    case TransferOutcome::Cancelled: return QStringLiteral("cancelled");
    case TransferOutcome::Reset: return QStringLiteral("reset");
    case TransferOutcome::LineLost: return QStringLiteral("line lost");
    case TransferOutcome::Failed: return QStringLiteral("failed");
    case TransferOutcome::Saved: return QStringLiteral("saved");
    case TransferOutcome::NotSaved: return QStringLiteral("not saved");
    case TransferOutcome::Interrupted: return QStringLiteral("interrupted");
    }
    return QString();
}

std::optional<TransferOutcome> OutcomeFromCode(const QString& code)
{
    for (TransferOutcome outcome : kAllOutcomes) {
        if (OutcomeCode(outcome) == code)
            return outcome;
    }
    return std::nullopt;
}

QString DirectionCode(HistoryDirection direction)
{
    return direction == HistoryDirection::Download ? QStringLiteral("download") : QStringLiteral("upload");
}

std::optional<HistoryDirection> DirectionFromCode(const QString& code)
{
    if (code == QLatin1String("download"))
        return HistoryDirection::Download;
    if (code == QLatin1String("upload"))
        return HistoryDirection::Upload;
    return std::nullopt;
}

QString StartedByCode(StartedBy startedBy)
{
    switch (startedBy) {
    case StartedBy::Window: return QStringLiteral("window");
    case StartedBy::Service: return QStringLiteral("service");
    case StartedBy::Control: return QStringLiteral("control");
    }
    return QString();
}

std::optional<StartedBy> StartedByFromCode(const QString& code)
{
    for (StartedBy startedBy : kAllStartedBy) {
        if (StartedByCode(startedBy) == code)
            return startedBy;
    }
    return std::nullopt;
}

qint64 AverageCps(qint64 chars, qint64 durationMs)
{
    if (durationMs <= 0 || chars <= 0)
        return 0;
    return chars * 1000 / durationMs;
}

QString LocalTimeText(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QString UtcTimeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace tessel
