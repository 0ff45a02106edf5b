#include "tessel/review/LastStop.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/review/SentBlocks.h"

#include <QFileInfo>

#include <algorithm>

namespace tessel {

namespace {

const QString kBlocksBackKey = QStringLiteral("ResumeBlocksBack");

} // namespace

int ResumeBlocksBack()
{
    const std::optional<int> kept = SettingsStore().ReadInteger(kBlocksBackKey);
    return std::clamp(kept.value_or(kDefaultResumeBlocksBack), 0, kMostResumeBlocksBack);
}

void KeepResumeBlocksBack(int blocks)
{
    SettingsStore store;
    store.WriteInteger(kBlocksBackKey, std::clamp(blocks, 0, kMostResumeBlocksBack));
    (void)store.Flush();   // a setting not kept comes back as the default, nothing worse
}

LastStop FindLastStop(const LastStopQuery& query, const ProgramText& program)
{
    LastStop stop;
    // No history yet: no transfer has stopped.
    if (!QFileInfo::exists(query.historyPath))
        return stop;
    HistoryConnection connection;
    const Outcome opened = connection.Open(query.historyPath, HistoryConnection::Access::ReadOnly);
    QString failed;
    std::optional<HistoryRow> row;
    if (opened.ok)
        row = LastStoppedDownload(connection.Database(), QString::fromLatin1(query.machine.name), query.filePath, &failed);
    if (!opened.ok || !failed.isEmpty()) {
        stop.status = LastStop::Status::HistoryUnreadable;
        stop.failure = opened.ok ? QStringLiteral("%1 (%2)").arg(query.historyPath, failed) : opened.detail;
        return stop;
    }
    if (!row)
        return stop;

    SentRestart restart{row->restartBlock, {}};
    if (row->prefixSent) {
        stop.prefixUnknown = !query.sentPrefix || query.sentPrefix->isEmpty();
        restart.prefix = query.sentPrefix.value_or(QByteArray());
    }
    stop.line = ResumeLine(program.Bytes(), query.machine, restart, row->chars.value_or(0), query.blocksBack);
    if (stop.line >= 0)
        stop.status = LastStop::Status::Found;
    return stop;
}

} // namespace tessel
