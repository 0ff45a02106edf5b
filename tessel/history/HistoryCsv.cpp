#include "tessel/history/HistoryCsv.h"

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryMessages.h"
#include "tessel/history/HistorySchema.h"

#include "common/FileReplace.h"

#include <QSqlQuery>

namespace tessel {

namespace {

QString Number(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

QString Utc(const QDateTime& time)
{
    return time.isValid() ? UtcTimeText(time) : QString();
}

CsvExportResult Failure(const QString& path, const QString& reason)
{
    CsvExportResult result;
    result.message = msg::CsvUnwritable;
    result.detail = QStringLiteral("%1 (%2)").arg(path, reason);
    return result;
}

// A spreadsheet runs a cell that starts like a formula: a machine or file name such as
// "=HYPERLINK(...)" must stay text, so it gets a leading quote, as spreadsheets expect.
bool LooksLikeFormula(const QString& text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front());
}

} // namespace

QByteArray CsvField(const QString& text)
{
    const QByteArray bytes = LooksLikeFormula(text) ? "'" + text.toUtf8() : text.toUtf8();
    const bool quote = bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n');
    if (!quote)
        return bytes;
    QByteArray quoted = bytes;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QByteArray CsvRecord(const QStringList& fields)
{
    QByteArray record;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += ',';
        record += CsvField(fields[i]);
    }
    return record + "\r\n";
}

QStringList CsvFields(const HistoryRow& row)
{
    return {
        QString::number(row.id), row.startedLocal, Utc(row.startedUtc), row.endedLocal, Utc(row.endedUtc),
        row.machine, QString::number(row.comNumber), row.device, row.direction, row.protocol,
        row.handshake, row.filePath, Number(row.fileSize), row.sha256, QString::number(row.restartBlock),
        row.prefixSent ? QStringLiteral("1") : QStringLiteral("0"), Number(row.chars),
        Number(row.durationMs), Number(row.charsPerSecond), row.outcome, row.statusText, row.startedBy,
        row.backupPath, row.differsFromDownload ? QString::number(*row.differsFromDownload ? 1 : 0) : QString(),
        Number(row.parityErrors), Number(row.framingErrors), Number(row.overrunErrors),
    };
}

CsvExportResult ExportHistoryCsv(QSqlDatabase db, const HistoryFilter& filter, const QString& path)
{
    QSqlQuery query(db);
    if (!SelectHistoryRows(query, filter))
        return Failure(path, SqlReason(query.lastError()));

    QStringList header;
    for (const char* column : kTransferColumns)
        header << QString::fromLatin1(column);
    CsvExportResult result;
    QByteArray csv = CsvRecord(header);
    while (query.next()) {
        csv += CsvRecord(CsvFields(HistoryRowAt(query)));
        ++result.rows;
    }
    if (query.lastError().isValid())
        return Failure(path, SqlReason(query.lastError()));
    if (QString reason; !ReplaceFileContents(path, csv, &reason))
        return Failure(path, reason);
    result.ok = true;
    return result;
}

} // namespace tessel
