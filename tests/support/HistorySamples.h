#pragma once
// A made-up history of any length for the history window's tests and benchmark: machines,
// directions, outcomes, file names and times drawn from a fixed seed, so every run sees the
// same rows, and the rows themselves so a test can count what a filter must find.

#include "tessel/history/TransferRecord.h"

#include <QString>
#include <vector>

namespace tessel {

struct SampleRow {
    qint64 startedUtcMs = 0;
    QString machine;
    HistoryDirection direction = HistoryDirection::Download;
    QString fileName;
    TransferOutcome outcome = TransferOutcome::Complete;
    qint64 chars = 0;
    qint64 durationMs = 0;
};

// `count` rows, oldest first, one every few minutes from the start of 2023 (UTC).
std::vector<SampleRow> SampleRows(int count, unsigned seed = 22);

// A new history file at `path` holding `rows` (the schema as Tessel writes it). False, with
// SQLite's reason, when it cannot be written.
bool WriteSampleHistory(const QString& path, const std::vector<SampleRow>& rows, QString* reason);

} // namespace tessel
