#pragma once
// Saving the machine table when another Tessel may have saved the same file since it was
// read: the write notices (ConfigFileState), and the operator decides whether the other's
// change is taken over (reload, then this change made again on top: TableMerge) or written
// over. Nobody's machines are dropped without a word.

#include "tessel/config/ConfigFile.h"

#include <functional>

namespace tessel {

enum class ConfigConflictAnswer { Reload, Overwrite, Cancel };

struct ConfigSaveResult {
    int written = -1;          // records written; -1: nothing was
    bool cancelled = false;    // the operator chose Cancel
    bool merged = false;       // the other program's change was taken over
    MachineTable table;        // what the file now holds, when written
    QString reason;            // why nothing was written
};

// WriteConfigFile, asking `ask` each time the file turns out changed since `state` knew it.
ConfigSaveResult SaveConfigFile(const QString& path, const MachineTable& table, ConfigFileState& state,
                                const std::function<ConfigConflictAnswer()>& ask);

} // namespace tessel
