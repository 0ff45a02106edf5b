#pragma once
// Where the last transfer of a program to a machine stopped: the newest download of it that lost
// its line or was reset, from the transfer history, and the line of the program to resume at,
// moved back by the blocks the control may not have run. Qt Core only.

#include "tessel/config/MachineConfig.h"
#include "tessel/review/ProgramText.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessel {

// Blocks moved back from the one the last character went out in, unless the operator set
// another number; kept beside the window's place.
constexpr int kDefaultResumeBlocksBack = 2;
constexpr int kMostResumeBlocksBack = 99;
int ResumeBlocksBack();
void KeepResumeBlocksBack(int blocks);

struct LastStopQuery {
    QString historyPath;
    MachineConfig machine;     // its name as the history has it, its settings as prepared
    QString filePath;          // the program as the history names it
    // The prefix that download sent, when it is known here; the history keeps only that one went.
    std::optional<QByteArray> sentPrefix;
    int blocksBack = kDefaultResumeBlocksBack;
};

struct LastStop {
    enum class Status { Found, NotInHistory, HistoryUnreadable };
    Status status = Status::NotInHistory;
    qint64 line = -1;              // Found: from 0
    // Found, and the download sent a prefix not known here: it was counted as none, so the
    // download may have stopped a little before the line.
    bool prefixUnknown = false;
    QString failure;               // HistoryUnreadable: the file and the reason
};

LastStop FindLastStop(const LastStopQuery& query, const ProgramText& program);

} // namespace tessel
