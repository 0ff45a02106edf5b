#pragma once
// The history file's tables and their version. The version lives in SQLite's user_version;
// each later version adds a step that brings a file of the version before up to it, so a file
// written by an older Tessel is carried forward and keeps its rows.

#include "tessel/lang/Outcome.h"

#include <QSqlDatabase>

namespace tessel {

// The version this Tessel writes.
constexpr int kHistorySchemaVersion = 4;

// Every column of the transfers table, in the order the CSV export writes them; a column a
// later version adds goes last, so a script reading an older export finds its columns where
// they were.
inline constexpr const char* kTransferColumns[] = {
    "id", "started_local", "started_utc", "ended_local", "ended_utc", "machine", "com_port",
    "device", "direction", "protocol", "handshake", "file_path", "file_size", "file_sha256",
    "restart_block", "prefix_sent", "chars", "duration_ms", "chars_per_second", "outcome",
    "status_text", "started_by", "backup_path", "differs_from_download", "parity_errors",
    "framing_errors", "overrun_errors",
};

// The file's version; -1, with SQLite's reason, when it cannot be read.
int HistorySchemaVersion(QSqlDatabase& db, QString* reason = nullptr);

// Brings the file to `target`, one transaction per step; a lower target makes the file an
// earlier Tessel wrote. A file of a version newer than kHistorySchemaVersion is left alone and
// refused: this Tessel does not know what its rows mean.
[[nodiscard]] Outcome MigrateHistory(QSqlDatabase& db, int target = kHistorySchemaVersion);

} // namespace tessel
