#pragma once
// A download waiting for a machine's line, and how one ended.

#include "tessel/history/TransferRecord.h"

#include <QString>

namespace tessel {

// A program found in the machine's folder, with the number it is cancelled by.
struct QueuedProgram {
    quint64 id = 0;
    QString name;
    QString path;
    StartedBy startedBy = StartedBy::Service;   // Control: it answers the control's request
};

struct QueueEnd {
    QString machine;
    quint64 id = 0;
    QString name;
    TransferOutcome outcome = TransferOutcome::Complete;
    QString status;   // the session's status line at the end
};

} // namespace tessel
