#pragma once
// The rows a filter selects as a CSV file (RFC 4180: comma-separated, fields with a comma,
// quote or line break in double quotes, quotes doubled, CR LF after every record; UTF-8). The
// first record names the columns as the history file does, so a script keeps working when
// the window is shown in another language.

#include "tessel/history/HistoryQuery.h"
#include "tessel/lang/Outcome.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tessel {

// One field as RFC 4180 writes it.
QByteArray CsvField(const QString& text);
// A record: the fields, commas between, CR LF at the end.
QByteArray CsvRecord(const QStringList& fields);
// A history row's fields in the order of kTransferColumns.
QStringList CsvFields(const HistoryRow& row);

struct [[nodiscard]] CsvExportResult : Outcome {
    qint64 rows = 0;
};

// Writes the file whole or not at all: an existing file is replaced only by a complete one.
CsvExportResult ExportHistoryCsv(QSqlDatabase db, const HistoryFilter& filter, const QString& path);

} // namespace tessel
