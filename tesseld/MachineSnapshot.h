#pragma once
// What a served machine is doing, as the API and the status page show it. The machine's own
// thread makes a new one whenever something changes (and a few times a second while a program
// goes out); any other thread reads the latest copy.

#include "tessel/history/TransferRecord.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tessel {

enum class LineState {
    Idle,          // the port is held, nothing queued
    Queued,        // programs wait, none runs
    Sending,
    Receiving,
    HeldByXoff,    // a download held by the machine's Xoff
    PortMissing,   // the port cannot be opened; tried again every few seconds
    Error,         // the last transfer failed or lost its line, nothing has run since
};

// "idle", "queued", "sending", "receiving", "xoff", "port missing", "error".
QString LineStateCode(LineState state);

struct QueueEntry {
    quint64 id = 0;
    QString program;
};

struct LastTransfer {
    quint64 id = 0;
    QString program;
    TransferOutcome outcome = TransferOutcome::Complete;
    QString status;
};

// A transfer the machine's control started by itself.
struct ControlEvent {
    quint64 serial = 0;          // rises with every event of the machine
    QDateTime at;                // when the control's program came (UTC)
    QString kind;                // "received" (a program punched) or "request" (one asked for)
    QString program;             // received: the file it is kept as; request: the name asked for
    QString file;                // request: the program found for it; empty when refused
    quint64 id = 0;              // request: the queue number of the download answering it
    QString outcome;             // received: saved, not saved; request: waiting, queued, then
                                 // the download's outcome (complete, ...), or refused
    QString detail;              // what the history's status says of it
    QString backup;              // received: where the older file of that name went
    std::optional<bool> differs; // received: from the last download of that program
};

struct MachineSnapshot {
    LineState state = LineState::PortMissing;
    QString status;        // the session's status line
    QueueEntry current;    // the program on the line; id 0 when none
    qint64 chars = 0;      // sent (or received) so far
    qint64 total = 0;      // of the prepared program; 0 when unknown
    int progress = 0;      // percent
    qint64 cps = 0;        // over the last seconds
    std::vector<QueueEntry> waiting;
    std::optional<LastTransfer> last;
    std::vector<ControlEvent> control;   // the latest, oldest first
};

} // namespace tessel
