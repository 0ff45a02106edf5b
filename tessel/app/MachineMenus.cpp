/*
 * Chooses the record indexes each machine menu lists by testing each record's capability character
 * over the first records, keeping table order. The count is clamped to the slot count before any
 * record is read. MatchMachine searches only the download list, while MenuBreakIndex and the
 * caption helpers shape how a list is shown.
 */
#include "tessel/app/MachineMenus.h"

#include <algorithm>

namespace tessel {

namespace {

// Keeps a negative count at 0 and a large one at kMachineSlots, so indexing never passes the end
// of machines.
int Bounded(int count)
{
    return std::clamp(count, 0, kMachineSlots);
}

template <typename Pred>
std::vector<int> Records(const MachineTable& table, int count, Pred listed)
{
    std::vector<int> indexes;
    const int n = Bounded(count);
    for (int i = 0; i < n; ++i)
        if (listed(table.machines[i].capability))
            indexes.push_back(i);
    return indexes;
}

bool CanDownload(char capability) { return capability == 'D' || capability == 'B'; }
bool CanUpload(char capability) { return capability == 'U' || capability == 'B'; }

} // namespace

int MenuBreakIndex(int n)
{
    // 25 items stay in one column (-1); 26 break at 13, 27 at 14.
    if (n <= kMaxSingleColumnItems)
        return -1;
    return (n + 1) / 2;
}

std::vector<int> EditMachineRecords(const MachineTable& table, int count)
{
    // A machine whose section lost its CAP line has none; it is listed, so it can be repaired.
    return Records(table, std::min(count, table.machineCount), [](char c) { return c != 'T' && c != '?'; });
}

std::vector<int> DownloadRecords(const MachineTable& table)
{
    return Records(table, table.machineCount, CanDownload);
}

std::vector<int> UploadRecords(const MachineTable& table)
{
    return Records(table, table.machineCount, CanUpload);
}

int MatchMachine(const MachineTable& table, const QByteArray& abbreviation)
{
    if (abbreviation.isEmpty())
        return 0;
    int chosen = 0;
    for (int index : DownloadRecords(table)) {
        const QByteArray& name = table.machines[index].name;
        // A name shorter than the abbreviation cannot start with it.
        if (name.size() < abbreviation.size())
            continue;
        if (name.left(abbreviation.size()).compare(abbreviation, Qt::CaseInsensitive) != 0)
            continue;
        // A nonzero chosen index means a match is already held; a further match returns 0.
        if (chosen != 0)
            return 0;
        chosen = index;
    }
    return chosen;
}

QString MachineDisplayName(const QByteArray& name)
{
    // Latin-1 maps every byte to a character, so no name fails to convert.
    return QString::fromLatin1(name);
}

QString MachineMenuCaption(const QString& prefix, const QByteArray& name)
{
    QString shown = MachineDisplayName(name);
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    return prefix + shown;
}

} // namespace tessel
