#pragma once
// The rows of the history window: the filter's rows newest first, fetched from the file a
// page at a time as the table scrolls, so a history of any length opens at once. Times are
// shown in local time, directions and outcomes in the operator's language.

#include "tessel/history/HistoryQuery.h"

#include <QSqlQueryModel>

namespace tessel {

class HistoryTableModel : public QSqlQueryModel {
    Q_OBJECT
public:
    enum Column { Id, Started, Machine, Direction, File, Characters, Time, Outcome, Status, ColumnCount };

    explicit HistoryTableModel(QObject* parent = nullptr);

    // Runs the filter on `db`; false, with SQLite's reason, when the file cannot be read.
    [[nodiscard]] bool Select(QSqlDatabase db, const HistoryFilter& filter, QString* reason = nullptr);
    // The history file's id of a row.
    qint64 RowId(int row) const;

    QVariant data(const QModelIndex& item, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
};

// "00:01:05": a duration in milliseconds as the main window shows times.
QString DurationText(qint64 ms);
// "2024-05-06 14:03:07": a moment in local time.
QString LocalMomentText(const QDateTime& time);

} // namespace tessel
