#include "tessel/history/HistoryTableModel.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryMessages.h"

#include <QDateTime>
#include <QSqlError>
#include <QtGlobal>

namespace tessel {

QString DurationText(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString LocalMomentText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

HistoryTableModel::HistoryTableModel(QObject* parent)
    : QSqlQueryModel(parent)
{
}

bool HistoryTableModel::Select(QSqlDatabase db, const HistoryFilter& filter, QString* reason)
{
    QSqlQuery query(db);
    if (!SelectHistoryList(query, filter)) {
        if (reason)
            *reason = SqlReason(query.lastError());
        clear();
        return false;
    }
    setQuery(std::move(query));
    return true;
}

qint64 HistoryTableModel::RowId(int row) const
{
    return QSqlQueryModel::data(index(row, Id)).toLongLong();
}

QVariant HistoryTableModel::data(const QModelIndex& item, int role) const
{
    if (role == Qt::TextAlignmentRole && (item.column() == Characters || item.column() == Time))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QSqlQueryModel::data(item, role);
    const QVariant raw = QSqlQueryModel::data(item, Qt::DisplayRole);
    switch (item.column()) {
    case Started:
        return LocalMomentText(QDateTime::fromMSecsSinceEpoch(raw.toLongLong(), Qt::UTC));
    case Direction: {
        const auto direction = DirectionFromCode(raw.toString());
        if (!direction)
            return raw;
        return Text(*direction == HistoryDirection::Download ? msg::Download : msg::Upload);
    }
    case Time:
        return raw.isNull() ? QVariant() : QVariant(DurationText(raw.toLongLong()));
    case Outcome: {
        const auto outcome = OutcomeFromCode(raw.toString());
        return outcome ? QVariant(Text(OutcomeMessage(*outcome))) : raw;
    }
    default:
        return raw;
    }
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QSqlQueryModel::headerData(section, orientation, role);
    switch (section) {
    case Started: return Text(msg::ColumnStarted);
    case Machine: return Text(msg::ColumnMachine);
    case Direction: return Text(msg::ColumnDirection);
    case File: return Text(msg::ColumnFile);
    case Characters: return Text(msg::ColumnCharacters);
    case Time: return Text(msg::ColumnTime);
    case Outcome: return Text(msg::ColumnOutcome);
    case Status: return Text(msg::ColumnStatus);
    default: return QString();
    }
}

} // namespace tessel
