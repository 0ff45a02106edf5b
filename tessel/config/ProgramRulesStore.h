#pragma once
// The program rules a preset gave a machine, kept in the window settings store under the
// machine's name: the configuration file has no place for them, and a key it does not know
// would stop an older Tessel reading it. Group "ProgramRules/<name>" (the name's bytes
// percent-encoded, so any machine name makes one group) holds Characters, Percent,
// ProgramNumber, ProgramNumberText, BlockLimit, BlockEnd and CheckBeforeSend.

#include "tessel/config/ProgramRules.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace tessel {

class SettingsStore;

// The machine's stored rules; nothing when it has none or they are unreadable.
std::optional<ProgramRules> ReadProgramRules(const SettingsStore& store, const QByteArray& machineName);
// The rules the check holds the machine to: its stored ones, else DefaultProgramRules.
ProgramRules ProgramRulesFor(const SettingsStore& store, const MachineConfig& machine);

// What a confirmed machine list changes: rules written under the names that have them, and
// the names whose rules go (deleted or renamed machines, machines without rules).
struct ProgramRulesChanges {
    std::vector<std::pair<QByteArray, ProgramRules>> written;
    std::vector<QByteArray> removed;
};
void ApplyProgramRulesChanges(SettingsStore& store, const ProgramRulesChanges& changes);

} // namespace tessel
