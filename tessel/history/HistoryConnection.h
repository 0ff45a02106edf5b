#pragma once
// One connection to a history file through Qt's SQLite driver. Qt ties a connection to the
// thread that made it and to a name: each user (the writer's thread, the window, a test) holds
// its own, under a name of its own, and gives it back when destroyed.

#include "tessel/lang/Outcome.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace tessel {

class HistoryConnection {
public:
    HistoryConnection();
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    enum class Access { ReadWrite, ReadOnly };

    // Opens (creating when missing, unless ReadOnly) the file and proves it is an SQLite
    // database; a file that is something else fails here, with SQLite's reason.
    [[nodiscard]] Outcome Open(const QString& path, Access access = Access::ReadWrite);
    QSqlDatabase Database() const;
    const QString& Path() const { return path; }

private:
    QString name;
    QString path;
};

// The reason of the last failure on `db` or of `query`, in SQLite's words.
QString SqlReason(const QSqlError& error);

} // namespace tessel
