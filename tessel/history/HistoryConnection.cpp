#include "tessel/history/HistoryConnection.h"

#include "tessel/history/HistoryMessages.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>

namespace tessel {

namespace {

QAtomicInteger<quint64> connectionCounter;

// A writer holding the file for a moment (another Tessel) is waited for, off the window's
// thread; a reader in WAL mode never waits.
constexpr int kBusyTimeoutMs = 5000;

} // namespace

QString SqlReason(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

HistoryConnection::HistoryConnection()
    : name(QStringLiteral("tessel-history-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

HistoryConnection::~HistoryConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
}

QSqlDatabase HistoryConnection::Database() const
{
    return QSqlDatabase::database(name, false);
}

Outcome HistoryConnection::Open(const QString& file, Access access)
{
    path = file;
    Outcome result;
    result.message = msg::HistoryUnavailable;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        result.detail = QStringLiteral("%1 (Qt's SQLite driver is not installed)").arg(file);
        return result;
    }
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (access == Access::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
    if (!db.open()) {
        result.detail = QStringLiteral("%1 (%2)").arg(file, SqlReason(db.lastError()));
        return result;
    }
    // SQLite opens lazily: the first read of the header tells a database from anything else.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        result.detail = QStringLiteral("%1 (%2)").arg(file, SqlReason(probe.lastError()));
        probe = QSqlQuery();
        db.close();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace tessel
