#pragma once
// Reading the history: the filter the window offers, the rows it selects newest first, and
// one whole row for the details and the CSV export.

#include "tessel/history/TransferRecord.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

namespace tessel {

struct HistoryFilter {
    QString machine;                              // exact name; empty: every machine
    std::optional<HistoryDirection> direction;
    std::optional<TransferOutcome> outcome;
    QDate from;                                   // local dates, both days included;
    QDate to;                                     // a null date leaves that side open
    QString fileText;                             // part of the file name, letter case ignored
};

// "WHERE ..." (or empty) with its values in order.
struct FilterClause {
    QString where;
    QVariantList values;
};
FilterClause HistoryFilterClause(const HistoryFilter& filter);

// The rows the window lists, newest first: id, started_utc, machine, direction, file_name,
// chars, duration_ms, outcome, status_text. Rows are fetched as they are asked for.
[[nodiscard]] bool SelectHistoryList(QSqlQuery& query, const HistoryFilter& filter);
// Every column of kTransferColumns, newest first, for a forward-only pass (CSV export).
[[nodiscard]] bool SelectHistoryRows(QSqlQuery& query, const HistoryFilter& filter);

// The number of rows the filter selects; -1 when the file cannot be read.
qint64 CountHistory(QSqlDatabase db, const HistoryFilter& filter);

// The machine names found in the history, in order.
QStringList HistoryMachines(QSqlDatabase db);

// One whole row.
struct HistoryRow {
    qint64 id = 0;
    QString startedLocal;
    QDateTime startedUtc;
    QString endedLocal;
    QDateTime endedUtc;          // invalid while running or interrupted
    QString machine;
    int comNumber = 0;
    QString device;
    QString direction;           // code
    QString protocol;
    QString handshake;
    QString filePath;
    std::optional<qint64> fileSize;
    QString sha256;
    int restartBlock = 0;
    bool prefixSent = false;
    std::optional<qint64> chars;
    std::optional<qint64> durationMs;
    std::optional<qint64> charsPerSecond;
    QString outcome;             // code
    QString statusText;
    QString startedBy;           // code
    QString backupPath;                        // empty: none kept
    std::optional<bool> differsFromDownload;   // none: nothing compared
    std::optional<qint64> parityErrors;    // none: not counted
    std::optional<qint64> framingErrors;
    std::optional<qint64> overrunErrors;
};

// The row of a query positioned by SelectHistoryRows.
HistoryRow HistoryRowAt(const QSqlQuery& query);
std::optional<HistoryRow> ReadHistoryRow(QSqlDatabase db, qint64 id);
// The newest download of the program at `filePath` to `machine` that ended with its line lost
// or by Reset: where a restart after it begins. Nothing when there is none or the file cannot
// be read (`failed` then says so, with SQLite's reason).
std::optional<HistoryRow> LastStoppedDownload(QSqlDatabase db, const QString& machine, const QString& filePath,
                                              QString* failed = nullptr);
// Every row the filter selects, newest first (tests, small histories).
std::vector<HistoryRow> ReadHistoryRows(QSqlDatabase db, const HistoryFilter& filter = {});

} // namespace tessel
