#include "tessel/history/HistoryDetails.h"

#include "tessel/history/HistoryMessages.h"
#include "tessel/history/HistoryTableModel.h"

#include <QStringList>

namespace tessel {

namespace {

QString Optional(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

QString Line(const Message& title, const QString& value)
{
    QString name = Text(title);
    // The main window's titles end in a colon already.
    if (!name.endsWith(QLatin1Char(':')))
        name += QLatin1Char(':');
    return name + QLatin1Char(' ') + value;
}

QString LineErrorsText(const HistoryRow& row)
{
    if (!row.parityErrors && !row.framingErrors && !row.overrunErrors)
        return QString();
    return Text(msg::LineErrorCountsText)
        .arg(Optional(row.parityErrors), Optional(row.framingErrors), Optional(row.overrunErrors));
}

} // namespace

QString HistoryDetailsText(const HistoryRow& row)
{
    const auto direction = DirectionFromCode(row.direction);
    const auto outcome = OutcomeFromCode(row.outcome);
    const QString directionText = !direction ? row.direction
        : Text(*direction == HistoryDirection::Download ? msg::Download : msg::Upload);
    const QString outcomeText = outcome ? QStringLiteral("%1 (%2)").arg(Text(OutcomeMessage(*outcome)), row.outcome)
                                        : row.outcome;
    const QString duration = row.durationMs ? DurationText(*row.durationMs) : QString();
    const QStringList lines = {
        Line(msg::ColumnStarted, row.startedLocal),
        Line(msg::DetailStartedUtc, row.startedUtc.isValid() ? UtcTimeText(row.startedUtc) : QString()),
        Line(msg::DetailEnded, row.endedLocal),
        Line(msg::DetailEndedUtc, row.endedUtc.isValid() ? UtcTimeText(row.endedUtc) : QString()),
        Line(msg::ColumnMachine, row.machine),
        Line(msg::DetailPort, QStringLiteral("COM %1 (%2)").arg(row.comNumber).arg(row.device)),
        Line(msg::ColumnDirection, directionText),
        Line(msg::DetailProtocol, row.protocol),
        Line(msg::DetailHandshake, row.handshake),
        Line(msg::ColumnFile, row.filePath),
        Line(msg::DetailFileSize, Optional(row.fileSize)),
        Line(msg::DetailSha256, row.sha256),
        Line(msg::DetailRestartBlock, QString::number(row.restartBlock)),
        Line(msg::DetailPrefixSent, Text(row.prefixSent ? msg::Yes : msg::No)),
        Line(msg::ColumnCharacters, Optional(row.chars)),
        Line(msg::ColumnTime, duration),
        Line(msg::DetailCps, Optional(row.charsPerSecond)),
        Line(msg::ColumnOutcome, outcomeText),
        Line(msg::ColumnStatus, row.statusText),
        Line(msg::DetailStartedBy, row.startedBy),
        Line(msg::DetailLineErrors, LineErrorsText(row)),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace tessel
