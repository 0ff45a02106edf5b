#include "tesseld/LastDownload.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryQuery.h"

#include <QFileInfo>

namespace tessel {

namespace {

// Years of downloads to one machine are looked through no further than this.
constexpr int kMostRowsLooked = 20000;

} // namespace

std::optional<QString> LastDownloadDigest(const QString& historyPath, const QString& machine, const ProgramId& program)
{
    if (historyPath.isEmpty() || !program.Found())
        return std::nullopt;
    HistoryConnection connection;
    if (!connection.Open(historyPath, HistoryConnection::Access::ReadOnly).ok)
        return std::nullopt;
    HistoryFilter filter;
    filter.machine = machine;
    filter.direction = HistoryDirection::Download;
    filter.outcome = TransferOutcome::Complete;
    QSqlQuery query(connection.Database());
    if (!SelectHistoryRows(query, filter))
        return std::nullopt;
    const QString key = program.Key();
    for (int looked = 0; looked < kMostRowsLooked && query.next(); ++looked) {
        const HistoryRow row = HistoryRowAt(query);
        if (!row.sha256.isEmpty() && ProgramIdOfFileName(QFileInfo(row.filePath).fileName()).Key() == key)
            return row.sha256;
    }
    return std::nullopt;
}

} // namespace tessel
