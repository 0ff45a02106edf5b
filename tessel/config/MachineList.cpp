#include "tessel/config/MachineList.h"

#include "tessel/config/ConfigFile.h"

#include <algorithm>
#include <utility>

namespace tessel {

MachineList::MachineList(const MachineTable& table)
{
    count = std::clamp(table.machineCount, 0, kMachineSlots);
    std::copy_n(table.machines.begin(), count, records.begin());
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

int MachineList::Delete(int row)
{
    if (!ValidRow(row))
        return row;
    std::move(records.begin() + row + 2, records.begin() + count, records.begin() + row + 1);
    --count;
    records[count] = MachineConfig();
    const int selected = std::min(row, RowCount() - 1);
    PromptIfEmpty();
    return std::max(selected, 0);
}

int MachineList::MoveUp(int row)
{
    if (!ValidRow(row) || row == 0)
        return row;
    std::swap(records[row + 1], records[row]);
    return row - 1;
}

int MachineList::MoveDown(int row)
{
    if (!ValidRow(row) || row == RowCount() - 1)
        return row;
    std::swap(records[row + 1], records[row + 2]);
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
