#include "tessel/history/HistorySchema.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryMessages.h"

#include <QSqlQuery>
#include <QVariant>

#include <vector>

namespace tessel {

namespace {

struct SchemaStep {
    int version;   // the version a file has after this step
    std::vector<const char*> statements;
};

// Times are kept twice: UTC as milliseconds since 1970 (ordered, indexed, filtered on) and
// the local time with its offset as the operator saw the clock. A row is "running" from the
// moment Transmit or Receive is pressed until the transfer ends; host, pid and session tell
// whose open row it is, so the next start can mark the rows of a process that died.
const std::vector<SchemaStep>& SchemaSteps()
{
    static const std::vector<SchemaStep> steps = {
        {1, {
            "CREATE TABLE transfers ("
            " id INTEGER PRIMARY KEY,"
            " started_utc INTEGER NOT NULL,"
            " started_local TEXT NOT NULL,"
            " ended_utc INTEGER,"
            " ended_local TEXT,"
            " machine TEXT NOT NULL,"
            " com_port INTEGER NOT NULL,"
            " device TEXT NOT NULL,"
            " direction TEXT NOT NULL CHECK (direction IN ('download', 'upload')),"
            " protocol TEXT NOT NULL,"
            " handshake TEXT NOT NULL,"
            " file_path TEXT NOT NULL,"
            " file_name TEXT NOT NULL,"
            " file_size INTEGER,"
            " file_sha256 TEXT,"
            " restart_block INTEGER NOT NULL DEFAULT 0,"
            " prefix_sent INTEGER NOT NULL DEFAULT 0,"
            " chars INTEGER,"
            " duration_ms INTEGER,"
            " chars_per_second INTEGER,"
            " outcome TEXT NOT NULL,"
            " status_text TEXT NOT NULL DEFAULT '',"
            " host TEXT NOT NULL,"
            " pid INTEGER NOT NULL,"
            " session TEXT NOT NULL)",
            "CREATE INDEX transfers_by_time ON transfers (started_utc)",
            "CREATE INDEX transfers_by_machine ON transfers (machine, started_utc)",
            "CREATE INDEX transfers_open ON transfers (outcome) WHERE outcome = 'running'",
        }},
        // Where each transfer was started from: the window, the service's queue or the
        // machine's control. Before it only the window wrote rows, so those read "window".
        {2, {
            "ALTER TABLE transfers ADD COLUMN started_by TEXT NOT NULL DEFAULT 'window'"
            " CHECK (started_by IN ('window', 'service', 'control'))",
        }},
        // A program the control punched by itself is kept under the name its content gives:
        // the older file of that name, when one was kept aside, and whether the program came
        // back other than it last went to the machine (1), the same (0), or with nothing to
        // compare it with (NULL). Rows before it have neither.
        {3, {
            "ALTER TABLE transfers ADD COLUMN backup_path TEXT",
            "ALTER TABLE transfers ADD COLUMN differs_from_download INTEGER",
        }},
        // The line errors the port's driver counted during the transfer; NULL where it keeps
        // no counts (a pseudo-terminal) and in the rows from before.
        {4, {
            "ALTER TABLE transfers ADD COLUMN parity_errors INTEGER",
            "ALTER TABLE transfers ADD COLUMN framing_errors INTEGER",
            "ALTER TABLE transfers ADD COLUMN overrun_errors INTEGER",
        }},
    };
    return steps;
}

Outcome Failure(QSqlDatabase& db, const QString& reason)
{
    Outcome result;
    result.message = msg::HistoryUnavailable;
    result.detail = QStringLiteral("%1 (%2)").arg(db.databaseName(), reason);
    return result;
}

} // namespace

int HistorySchemaVersion(QSqlDatabase& db, QString* reason)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        if (reason)
            *reason = SqlReason(query.lastError());
        return -1;
    }
    return query.value(0).toInt();
}

Outcome MigrateHistory(QSqlDatabase& db, int target)
{
    QString reason;
    int version = HistorySchemaVersion(db, &reason);
    if (version < 0)
        return Failure(db, reason);
    if (version > kHistorySchemaVersion)
        return Failure(db, QStringLiteral("written by a newer Tessel, version %1").arg(version));

    QSqlQuery query(db);
    const auto fail = [&](const QSqlError& error) {
        const QString why = SqlReason(error);
        (void)query.exec(QStringLiteral("ROLLBACK"));
        return Failure(db, why);
    };
    for (const SchemaStep& step : SchemaSteps()) {
        if (step.version > target)
            break;
        if (step.version <= version)
            continue;
        // Two Tessels started at the same moment both find a new file: the step takes the
        // write lock first and looks again, so the second finds it done instead of making
        // the same tables twice.
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return Failure(db, SqlReason(query.lastError()));
        version = HistorySchemaVersion(db, &reason);
        if (version < 0) {
            (void)query.exec(QStringLiteral("ROLLBACK"));
            return Failure(db, reason);
        }
        if (step.version <= version) {
            if (!query.exec(QStringLiteral("COMMIT")))
                return fail(query.lastError());
            continue;
        }
        for (const char* statement : step.statements) {
            if (!query.exec(QString::fromLatin1(statement)))
                return fail(query.lastError());
        }
        // PRAGMA takes no bound values; the number is ours.
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step.version)) ||
            !query.exec(QStringLiteral("COMMIT")))
            return fail(query.lastError());
        version = step.version;
    }
    Outcome ok;
    ok.ok = true;
    return ok;
}

} // namespace tessel
