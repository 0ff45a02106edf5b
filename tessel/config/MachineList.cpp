#include "tessel/config/MachineList.h"

#include "tessel/config/ConfigFile.h"

#include <algorithm>
#include <utility>

namespace tessel {

MachineList::MachineList(const MachineTable& table, const RulesLookup& rulesOf)
{
    count = std::clamp(table.machineCount, 0, kMachineSlots);
    std::copy_n(table.machines.begin(), count, records.begin());
    for (int i = 1; rulesOf && i < count; ++i)
        rules[i] = rulesOf(records[i].name);
    if (count == 0) {
        records[0] = DefaultTerminalEntry();
        count = 1;
    }
    PromptIfEmpty();
}

void MachineList::SetName(int row, const QByteArray& typed)
{
    if (!ValidRow(row))
        return;
    records[row + 1].name = typed.trimmed();
    promptShown = false;
}

void MachineList::AppendNewMachine()
{
    records[count] = NewMachineConfig();
    rules[count].reset();
    ++count;
}

void MachineList::PromptIfEmpty()
{
    if (count > 1)
        return;
    AppendNewMachine();
    promptShown = true;
}

int MachineList::Add()
{
    if (IsFull())
        return -1;
    AppendNewMachine();
    return RowCount() - 1;
}

int MachineList::AddMachine(const MachineConfig& machine, const ProgramRules& machineRules)
{
    if (promptShown) {
        // The prompt's row holds no machine yet: the preset's machine takes its place.
        --count;
        promptShown = false;
    }
    if (IsFull())
        return -1;
    records[count] = machine;
    records[count].name = machine.name.trimmed();
    rules[count] = machineRules;
    ++count;
    return RowCount() - 1;
}

int MachineList::Delete(int row)
{
    if (!ValidRow(row))
        return row;
    std::move(records.begin() + row + 2, records.begin() + count, records.begin() + row + 1);
    std::move(rules.begin() + row + 2, rules.begin() + count, rules.begin() + row + 1);
    --count;
    records[count] = MachineConfig();
    rules[count].reset();
    const int selected = std::min(row, RowCount() - 1);
    PromptIfEmpty();
    return std::max(selected, 0);
}

int MachineList::MoveUp(int row)
{
    if (!ValidRow(row) || row == 0)
        return row;
    std::swap(records[row + 1], records[row]);
    std::swap(rules[row + 1], rules[row]);
    return row - 1;
}

int MachineList::MoveDown(int row)
{
    if (!ValidRow(row) || row == RowCount() - 1)
        return row;
    std::swap(records[row + 1], records[row + 2]);
    std::swap(rules[row + 1], rules[row + 2]);
    return row + 1;
}

MachineTable MachineList::Committed(const MachineTable& table) const
{
    MachineTable result = table;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (i == 0 || !records[i].name.trimmed().isEmpty())
            result.machines[kept++] = records[i];
    }
    std::fill(result.machines.begin() + kept, result.machines.end(), MachineConfig());
    result.machineCount = kept;
    return result;
}

ProgramRulesChanges MachineList::RulesChanges(const MachineTable& table) const
{
    ProgramRulesChanges changes;
    std::vector<QByteArray> kept;
    for (int i = 1; i < count; ++i) {
        const QByteArray name = records[i].name.trimmed();
        if (name.isEmpty())
            continue;
        kept.push_back(name);
        if (rules[i])
            changes.written.emplace_back(name, *rules[i]);
        else
            changes.removed.push_back(name);
    }
    const auto has = [](const std::vector<QByteArray>& names, const QByteArray& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (int i = 1; i < std::clamp(table.machineCount, 0, kMachineSlots); ++i) {
        const QByteArray name = table.machines[i].name.trimmed();
        if (!name.isEmpty() && !has(kept, name) && !has(changes.removed, name))
            changes.removed.push_back(name);
    }
    // Two machines of one name share one entry: the one with rules keeps it.
    std::erase_if(changes.removed, [&](const QByteArray& name) {
        return std::any_of(changes.written.begin(), changes.written.end(),
                           [&](const auto& written) { return written.first == name; });
    });
    return changes;
}

bool MachineList::AcceptsNameCharacter(QChar c)
{
    const char16_t code = c.unicode();
    return code <= 0xFF && code != u'\r' && code != u'\n';
}

bool MachineList::AcceptsName(const QString& text)
{
    return std::all_of(text.begin(), text.end(), AcceptsNameCharacter);
}

} // namespace tessel
