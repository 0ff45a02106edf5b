#pragma once
// Two Tessels on one configuration: this one read the file (`base`) and the operator changed
// it (`mine`); meanwhile another saved its own change (`theirs`). The merge carries the other
// one's change over to this table, machine by machine, so that neither loses a machine:
//   - a machine the other added is added at the end;
//   - a machine the other changed takes its changed settings, unless this operator changed or
//     deleted the same machine (the operator at this screen has the last word);
//   - a machine the other deleted goes, unless this operator changed it.
// The order of this table is kept. A machine is the same machine in two tables when its
// settings are the same, else when its name is, else when it sits in the same place (a
// rename). The terminal entry (record 0) is always the same record, and the current machine
// stays the machine it was (the terminal entry when the other deleted it).

#include "tessel/config/MachineConfig.h"

#include <optional>

namespace tessel {

// `mine` with the change from `base` to `theirs` made to it; unset when the machines would
// not fit into one table.
std::optional<MachineTable> MergeTableChanges(const MachineTable& base, const MachineTable& mine,
                                              const MachineTable& theirs);

} // namespace tessel
