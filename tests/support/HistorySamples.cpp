#include "HistorySamples.h"

#include "tessel/history/HistoryStore.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <random>

namespace tessel {

namespace {

const char* const kMachines[] = {
    "Mill 1", "Mill 2", "Mill 3", "Lathe 1", "Lathe 2", "Fräse 5", "Machining Center", "EDM",
};

// A few outcomes are common, the rest rare, as on a shop floor.
TransferOutcome DrawOutcome(std::mt19937& random, HistoryDirection direction)
{
    const int draw = static_cast<int>(random() % 100);
    if (draw < 80)
        return direction == HistoryDirection::Download ? TransferOutcome::Complete : TransferOutcome::Saved;
    if (draw < 88)
        return TransferOutcome::Cancelled;
    if (draw < 93)
        return TransferOutcome::Reset;
    if (draw < 95)
        return TransferOutcome::LineLost;
    if (draw < 98)
        return TransferOutcome::Failed;
    if (draw < 99)
        return direction == HistoryDirection::Upload ? TransferOutcome::NotSaved : TransferOutcome::Failed;
    return TransferOutcome::Interrupted;
}

} // namespace

std::vector<SampleRow> SampleRows(int count, unsigned seed)
{
    std::mt19937 random(seed);
    const qint64 base = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    std::vector<SampleRow> rows;
    rows.reserve(static_cast<size_t>(count));
    qint64 at = base;
    for (int i = 0; i < count; ++i) {
        SampleRow row;
        at += 60'000 + static_cast<qint64>(random() % 600'000);   // 1 to 11 minutes apart
        row.startedUtcMs = at;
        row.machine = QString::fromUtf8(kMachines[random() % std::size(kMachines)]);
        row.direction = random() % 4 == 0 ? HistoryDirection::Upload : HistoryDirection::Download;
        // Now and then a name with the wildcard characters of SQL's LIKE.
        row.fileName = i % 997 == 0 ? QStringLiteral("O%1_50%.nc").arg(i)
                                    : QStringLiteral("O%1.nc").arg(1000 + random() % 9000);
        row.outcome = DrawOutcome(random, row.direction);
        row.chars = 200 + static_cast<qint64>(random() % 200'000);
        row.durationMs = row.chars;   // about 1000 characters per second
        rows.push_back(row);
    }
    return rows;
}

bool WriteSampleHistory(const QString& path, const std::vector<SampleRow>& rows, QString* reason)
{
    HistoryWriterIdentity writer = HistoryWriterIdentity::ThisProcess();
    HistoryStore store(writer);
    const Outcome opened = store.Open(path);
    if (!opened.ok) {
        *reason = opened.detail;
        return false;
    }
    QSqlDatabase db = store.Database();
    if (!db.transaction()) {
        *reason = db.lastError().text();
        return false;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO transfers (started_utc, started_local, ended_utc, ended_local, machine, com_port,"
        " device, direction, protocol, handshake, file_path, file_name, file_size, file_sha256,"
        " chars, duration_ms, chars_per_second, outcome, status_text, host, pid, session)"
        " VALUES (?, ?, ?, ?, ?, 1, '/dev/ttyS0', ?, 'ASCII', 'Xon/Xoff', ?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?)"));
    for (const SampleRow& row : rows) {
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(row.startedUtcMs, Qt::UTC);
        const QDateTime ended = started.addMSecs(row.durationMs);
        insert.addBindValue(row.startedUtcMs);
        insert.addBindValue(LocalTimeText(started));
        insert.addBindValue(ended.toMSecsSinceEpoch());
        insert.addBindValue(LocalTimeText(ended));
        insert.addBindValue(row.machine);
        insert.addBindValue(DirectionCode(row.direction));
        insert.addBindValue(QStringLiteral("/nc/programs/") + row.fileName);
        insert.addBindValue(row.fileName);
        insert.addBindValue(row.chars);
        insert.addBindValue(QStringLiteral("%1").arg(row.startedUtcMs, 64, 16, QLatin1Char('0')));
        insert.addBindValue(row.chars);
        insert.addBindValue(row.durationMs);
        insert.addBindValue(AverageCps(row.chars, row.durationMs));
        insert.addBindValue(OutcomeCode(row.outcome));
        insert.addBindValue(writer.host);
        insert.addBindValue(writer.pid);
        insert.addBindValue(writer.session);
        if (!insert.exec()) {
            *reason = insert.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *reason = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace tessel
