#include "tessel/history/HistoryStore.h"

#include "tessel/history/HistoryMessages.h"
#include "tessel/history/HistorySchema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlError>
#include <QSysInfo>
#include <QThread>
#include <QUuid>
#include <QVariant>

#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <vector>

namespace tessel {

namespace {

Outcome Ok()
{
    Outcome ok;
    ok.ok = true;
    return ok;
}

// Qt binds a null QString as SQL NULL; the text columns hold an empty text instead.
QVariant NotNull(const QString& text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// Two Tessels opening a new file at the same moment both ask for the switch; SQLite turns
// one away at once rather than let the two wait for each other, so that one asks again.
bool SwitchToWriteAheadLog(QSqlQuery& query)
{
    constexpr int kAttempts = 100;
    constexpr int kAttemptMs = 20;
    for (int attempt = 1;; ++attempt) {
        if (query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && query.next())
            return true;
        if (query.lastError().nativeErrorCode() != QLatin1String("5") || attempt == kAttempts)   // SQLITE_BUSY
            return false;
        QThread::msleep(kAttemptMs);
    }
}

} // namespace

HistoryWriterIdentity HistoryWriterIdentity::ThisProcess()
{
    HistoryWriterIdentity identity;
    identity.host = QSysInfo::machineHostName();
    identity.pid = static_cast<qint64>(::getpid());
    identity.session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return identity;
}

bool ProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 asks only whether the process exists; EPERM: it does, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

HistoryStore::HistoryStore(HistoryWriterIdentity who)
    : identity(std::move(who))
{
}

Outcome HistoryStore::Failed(const QString& reason) const
{
    Outcome result;
    result.message = msg::HistoryUnavailable;
    result.detail = QStringLiteral("%1 (%2)").arg(connection.Path(), reason);
    return result;
}

Outcome HistoryStore::Open(const QString& path)
{
    Outcome opened = connection.Open(path);
    if (!opened.ok)
        return opened;
    QSqlDatabase db = connection.Database();
    QSqlQuery query(db);
    // WAL needs the write to the header; a file we may only read fails here, before any
    // transfer counts on it.
    if (!SwitchToWriteAheadLog(query))
        return Failed(SqlReason(query.lastError()));
    if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return Failed(QStringLiteral("write-ahead logging refused, journal mode %1").arg(query.value(0).toString()));
    // A power loss may cost the last row, never the file.
    if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
        return Failed(SqlReason(query.lastError()));
    query = QSqlQuery();
    return MigrateHistory(db);
}

Outcome HistoryStore::MarkInterrupted(const QString& statusText, int* marked)
{
    if (marked)
        *marked = 0;
    QSqlDatabase db = connection.Database();
    QSqlQuery open(db);
    open.prepare(QStringLiteral("SELECT id, pid FROM transfers "
                                "WHERE outcome = 'running' AND host = ? AND session <> ?"));
    open.addBindValue(identity.host);
    open.addBindValue(identity.session);
    if (!open.exec())
        return Failed(SqlReason(open.lastError()));
    std::vector<qint64> dead;
    while (open.next()) {
        const qint64 pid = open.value(1).toLongLong();
        if (pid == identity.pid || !ProcessRunning(pid))
            dead.push_back(open.value(0).toLongLong());
    }
    open = QSqlQuery();
    if (dead.empty())
        return Ok();

    if (!db.transaction())
        return Failed(SqlReason(db.lastError()));
    QSqlQuery mark(db);
    mark.prepare(QStringLiteral("UPDATE transfers SET outcome = 'interrupted', status_text = ? "
                                "WHERE id = ? AND outcome = 'running'"));
    for (qint64 id : dead) {
        mark.addBindValue(statusText);
        mark.addBindValue(id);
        if (!mark.exec()) {
            const QString reason = SqlReason(mark.lastError());
            db.rollback();
            return Failed(reason);
        }
    }
    if (!db.commit())
        return Failed(SqlReason(db.lastError()));
    if (marked)
        *marked = static_cast<int>(dead.size());
    return Ok();
}

Outcome HistoryStore::Begin(const TransferStart& start, qint64* id)
{
    QSqlQuery insert(connection.Database());
    insert.prepare(QStringLiteral(
        "INSERT INTO transfers (started_utc, started_local, machine, com_port, device, direction,"
        " protocol, handshake, file_path, file_name, restart_block, prefix_sent, outcome, host, pid,"
        " session, started_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'running', ?, ?, ?, ?)"));
    const QDateTime started = start.started.isValid() ? start.started : QDateTime::currentDateTimeUtc();
    insert.addBindValue(started.toMSecsSinceEpoch());
    insert.addBindValue(LocalTimeText(started));
    insert.addBindValue(NotNull(start.machine));
    insert.addBindValue(start.comNumber);
    insert.addBindValue(NotNull(start.device));
    insert.addBindValue(DirectionCode(start.direction));
    insert.addBindValue(NotNull(start.protocol));
    insert.addBindValue(NotNull(start.handshake));
    insert.addBindValue(NotNull(start.filePath));
    insert.addBindValue(NotNull(QFileInfo(start.filePath).fileName()));
    insert.addBindValue(start.restartBlock);
    insert.addBindValue(start.prefixSent ? 1 : 0);
    insert.addBindValue(identity.host);
    insert.addBindValue(identity.pid);
    insert.addBindValue(identity.session);
    insert.addBindValue(StartedByCode(start.startedBy));
    if (!insert.exec())
        return Failed(SqlReason(insert.lastError()));
    if (id)
        *id = insert.lastInsertId().toLongLong();
    return Ok();
}

Outcome HistoryStore::Finish(qint64 id, const TransferEnd& end)
{
    QSqlQuery update(connection.Database());
    update.prepare(QStringLiteral(
        "UPDATE transfers SET ended_utc = ?, ended_local = ?, duration_ms = ?, chars = ?,"
        " chars_per_second = ?, outcome = ?, status_text = ?, parity_errors = ?, framing_errors = ?,"
        " overrun_errors = ? WHERE id = ?"));
    const QDateTime ended = end.ended.isValid() ? end.ended : QDateTime::currentDateTimeUtc();
    update.addBindValue(ended.toMSecsSinceEpoch());
    update.addBindValue(LocalTimeText(ended));
    update.addBindValue(end.durationMs);
    update.addBindValue(end.chars);
    update.addBindValue(AverageCps(end.chars, end.durationMs));
    update.addBindValue(OutcomeCode(end.outcome));
    update.addBindValue(NotNull(end.statusText));
    const QVariant noCount(QMetaType::fromType<qint64>());
    update.addBindValue(end.lineErrors ? QVariant(end.lineErrors->parity) : noCount);
    update.addBindValue(end.lineErrors ? QVariant(end.lineErrors->framing) : noCount);
    update.addBindValue(end.lineErrors ? QVariant(end.lineErrors->overrun) : noCount);
    update.addBindValue(id);
    if (!update.exec())
        return Failed(SqlReason(update.lastError()));
    return Ok();
}

Outcome HistoryStore::SetFileFacts(qint64 id, const FileFacts& facts)
{
    QSqlQuery update(connection.Database());
    update.prepare(QStringLiteral("UPDATE transfers SET file_size = ?, file_sha256 = ? WHERE id = ?"));
    update.addBindValue(facts.size);
    update.addBindValue(NotNull(facts.sha256));
    update.addBindValue(id);
    if (!update.exec())
        return Failed(SqlReason(update.lastError()));
    return Ok();
}

Outcome HistoryStore::SetPlacement(qint64 id, const ReceivedPlacement& placement)
{
    QSqlQuery update(connection.Database());
    update.prepare(QStringLiteral("UPDATE transfers SET file_path = ?, file_name = ?, backup_path = ?,"
                                  " differs_from_download = ? WHERE id = ?"));
    update.addBindValue(NotNull(placement.filePath));
    update.addBindValue(NotNull(QFileInfo(placement.filePath).fileName()));
    update.addBindValue(placement.backupPath.isEmpty() ? QVariant() : QVariant(placement.backupPath));
    update.addBindValue(placement.differs ? QVariant(*placement.differs ? 1 : 0) : QVariant());
    update.addBindValue(id);
    if (!update.exec())
        return Failed(SqlReason(update.lastError()));
    return Ok();
}

Outcome HistoryStore::SetOutcome(qint64 id, TransferOutcome outcome, const QString& statusText)
{
    QSqlQuery update(connection.Database());
    update.prepare(QStringLiteral("UPDATE transfers SET outcome = ?, status_text = ? WHERE id = ?"));
    update.addBindValue(OutcomeCode(outcome));
    update.addBindValue(NotNull(statusText));
    update.addBindValue(id);
    if (!update.exec())
        return Failed(SqlReason(update.lastError()));
    return Ok();
}

} // namespace tessel
