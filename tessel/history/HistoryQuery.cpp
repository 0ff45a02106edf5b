#include "tessel/history/HistoryQuery.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistorySchema.h"

#include <QSqlRecord>
#include <QStringList>
#include <QTime>
#include <QVariant>

namespace tessel {

namespace {

const QString& AllColumns()
{
    static const QString columns = [] {
        QStringList names;
        for (const char* name : kTransferColumns)
            names << QString::fromLatin1(name);
        return names.join(QStringLiteral(", "));
    }();
    return columns;
}

// LIKE treats % and _ as wildcards; a file name holding them is searched for as written.
QString LikePattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

qint64 StartOfLocalDay(const QDate& day)
{
    return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
}

std::optional<qint64> OptionalNumber(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

QDateTime UtcFromMs(const QVariant& value)
{
    if (value.isNull())
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

bool Run(QSqlQuery& query, const QString& sql, const FilterClause& clause)
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant& value : clause.values)
        query.addBindValue(value);
    return query.exec();
}

} // namespace

FilterClause HistoryFilterClause(const HistoryFilter& filter)
{
    QStringList terms;
    FilterClause clause;
    if (!filter.machine.isEmpty()) {
        terms << QStringLiteral("machine = ?");
        clause.values << filter.machine;
    }
    if (filter.direction) {
        terms << QStringLiteral("direction = ?");
        clause.values << DirectionCode(*filter.direction);
    }
    if (filter.outcome) {
        terms << QStringLiteral("outcome = ?");
        clause.values << OutcomeCode(*filter.outcome);
    }
    if (filter.from.isValid()) {
        terms << QStringLiteral("started_utc >= ?");
        clause.values << StartOfLocalDay(filter.from);
    }
    if (filter.to.isValid()) {
        terms << QStringLiteral("started_utc < ?");
        clause.values << StartOfLocalDay(filter.to.addDays(1));
    }
    if (!filter.fileText.isEmpty()) {
        terms << QStringLiteral("file_name LIKE ? ESCAPE '\\'");
        clause.values << LikePattern(filter.fileText);
    }
    if (!terms.isEmpty())
        clause.where = QStringLiteral("WHERE ") + terms.join(QStringLiteral(" AND "));
    return clause;
}

bool SelectHistoryList(QSqlQuery& query, const HistoryFilter& filter)
{
    const FilterClause clause = HistoryFilterClause(filter);
    return Run(query,
               QStringLiteral("SELECT id, started_utc, machine, direction, file_name, chars, duration_ms,"
                              " outcome, status_text FROM transfers %1"
                              " ORDER BY started_utc DESC, id DESC").arg(clause.where),
               clause);
}

bool SelectHistoryRows(QSqlQuery& query, const HistoryFilter& filter)
{
    const FilterClause clause = HistoryFilterClause(filter);
    query.setForwardOnly(true);
    return Run(query,
               QStringLiteral("SELECT %1 FROM transfers %2 ORDER BY started_utc DESC, id DESC")
                   .arg(AllColumns(), clause.where),
               clause);
}

qint64 CountHistory(QSqlDatabase db, const HistoryFilter& filter)
{
    const FilterClause clause = HistoryFilterClause(filter);
    QSqlQuery query(db);
    if (!Run(query, QStringLiteral("SELECT COUNT(*) FROM transfers %1").arg(clause.where), clause)
        || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

QStringList HistoryMachines(QSqlDatabase db)
{
    QStringList names;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT DISTINCT machine FROM transfers ORDER BY machine")))
        return names;
    while (query.next())
        names << query.value(0).toString();
    return names;
}

HistoryRow HistoryRowAt(const QSqlQuery& query)
{
    const QSqlRecord record = query.record();
    const auto value = [&](const char* column) { return record.value(QString::fromLatin1(column)); };
    HistoryRow row;
    row.id = value("id").toLongLong();
    row.startedLocal = value("started_local").toString();
    row.startedUtc = UtcFromMs(value("started_utc"));
    row.endedLocal = value("ended_local").toString();
    row.endedUtc = UtcFromMs(value("ended_utc"));
    row.machine = value("machine").toString();
    row.comNumber = value("com_port").toInt();
    row.device = value("device").toString();
    row.direction = value("direction").toString();
    row.protocol = value("protocol").toString();
    row.handshake = value("handshake").toString();
    row.filePath = value("file_path").toString();
    row.fileSize = OptionalNumber(value("file_size"));
    row.sha256 = value("file_sha256").toString();
    row.restartBlock = value("restart_block").toInt();
    row.prefixSent = value("prefix_sent").toInt() != 0;
    row.chars = OptionalNumber(value("chars"));
    row.durationMs = OptionalNumber(value("duration_ms"));
    row.charsPerSecond = OptionalNumber(value("chars_per_second"));
    row.outcome = value("outcome").toString();
    row.statusText = value("status_text").toString();
    row.startedBy = value("started_by").toString();
    row.backupPath = value("backup_path").toString();
    if (const QVariant differs = value("differs_from_download"); !differs.isNull())
        row.differsFromDownload = differs.toInt() != 0;
    row.parityErrors = OptionalNumber(value("parity_errors"));
    row.framingErrors = OptionalNumber(value("framing_errors"));
    row.overrunErrors = OptionalNumber(value("overrun_errors"));
    return row;
}

std::optional<HistoryRow> ReadHistoryRow(QSqlDatabase db, qint64 id)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM transfers WHERE id = ?").arg(AllColumns()));
    query.addBindValue(id);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return HistoryRowAt(query);
}

std::optional<HistoryRow> LastStoppedDownload(QSqlDatabase db, const QString& machine, const QString& filePath,
                                              QString* failed)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM transfers WHERE machine = ? AND file_path = ? AND direction = ?"
                                 " AND outcome IN (?, ?) ORDER BY started_utc DESC, id DESC LIMIT 1")
                      .arg(AllColumns()));
    const QVariantList values = {machine, filePath, DirectionCode(HistoryDirection::Download),
                                 OutcomeCode(TransferOutcome::LineLost), OutcomeCode(TransferOutcome::Reset)};
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        if (failed)
            *failed = SqlReason(query.lastError());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return HistoryRowAt(query);
}

std::vector<HistoryRow> ReadHistoryRows(QSqlDatabase db, const HistoryFilter& filter)
{
    std::vector<HistoryRow> rows;
    QSqlQuery query(db);
    if (!SelectHistoryRows(query, filter))
        return rows;
    while (query.next())
        rows.push_back(HistoryRowAt(query));
    return rows;
}

} // namespace tessel
