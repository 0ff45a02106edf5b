#pragma once
// The writing side of the history file: open and bring it up to date, mark the rows that a
// process which died left open, add a row when a transfer starts and complete it when it ends.
// Every call returns at once with SQLite's verdict; the caller decides what to tell the
// operator. Used on the history's own thread, and directly by tests.

#include "tessel/history/HistoryConnection.h"
#include "tessel/history/TransferRecord.h"
#include "tessel/lang/Outcome.h"

#include <QString>

namespace tessel {

// Who writes: the rows a process opens carry these, so a later start can tell a row whose
// process is gone from one still being written by another Tessel on this PC.
struct HistoryWriterIdentity {
    QString host;
    qint64 pid = 0;
    QString session;     // one per opened history, so two in one process are told apart

    static HistoryWriterIdentity ThisProcess();
};

// True while a process with this id runs on this PC.
bool ProcessRunning(qint64 pid);

class HistoryStore {
public:
    explicit HistoryStore(HistoryWriterIdentity identity = HistoryWriterIdentity::ThisProcess());

    // Opens the file, switches it to write-ahead logging (a crash leaves it whole, the window
    // reads while a transfer writes) and migrates it to the current version.
    [[nodiscard]] Outcome Open(const QString& path);

    // Rows of this PC still "running" whose process is gone (or is this one under another
    // session: its earlier life) become "interrupted" with `statusText`. `marked` counts them.
    [[nodiscard]] Outcome MarkInterrupted(const QString& statusText, int* marked = nullptr);

    [[nodiscard]] Outcome Begin(const TransferStart& start, qint64* id);
    [[nodiscard]] Outcome Finish(qint64 id, const TransferEnd& end);
    [[nodiscard]] Outcome SetFileFacts(qint64 id, const FileFacts& facts);
    [[nodiscard]] Outcome SetOutcome(qint64 id, TransferOutcome outcome, const QString& statusText);
    [[nodiscard]] Outcome SetPlacement(qint64 id, const ReceivedPlacement& placement);

    const HistoryWriterIdentity& Identity() const { return identity; }
    QSqlDatabase Database() const { return connection.Database(); }

private:
    Outcome Failed(const QString& reason) const;
    HistoryWriterIdentity identity;
    HistoryConnection connection;
};

} // namespace tessel
