#include "tessel/history/HistoryImport.h"

#include "tessel/history/HistoryConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace tessel {

bool ImportEarlierHistory(const QString& earlier, const QString& path, QString* reason)
{
    if (earlier.isEmpty() || QFileInfo::exists(path) || !QFileInfo(earlier).isFile())
        return false;
    // Two Tessels starting at once each copy under their own name; the first rename wins and
    // the other's copy is dropped (QFile::rename never replaces a file).
    const QString partial = path + QStringLiteral(".importing-%1").arg(QCoreApplication::applicationPid());
    QFile::remove(partial);
    bool copied = false;
    {
        HistoryConnection old;
        const Outcome opened = old.Open(earlier, HistoryConnection::Access::ReadOnly);
        if (!opened.ok) {
            if (reason)
                *reason = opened.detail;
            return false;
        }
        QSqlQuery copy(old.Database());
        copy.prepare(QStringLiteral("VACUUM INTO ?"));
        copy.addBindValue(partial);
        copied = copy.exec();
        if (!copied && reason)
            *reason = SqlReason(copy.lastError());
    }
    if (copied && !QFile::rename(partial, path)) {
        copied = false;
        if (reason)
            *reason = QStringLiteral("%1 could not be renamed to %2").arg(partial, path);
    }
    if (!copied)
        QFile::remove(partial);
    return copied;
}

} // namespace tessel
