#include "tessel/config/TableMerge.h"

#include <algorithm>
#include <vector>

namespace tessel {

namespace {

std::vector<MachineConfig> Machines(const MachineTable& table)
{
    const int count = std::clamp(table.machineCount, 1, kMachineSlots);
    return {table.machines.begin() + 1, table.machines.begin() + count};
}

// For each machine of `after`, the machine of `before` it is, or -1 for one added.
std::vector<int> Pair(const std::vector<MachineConfig>& before, const std::vector<MachineConfig>& after)
{
    std::vector<int> pair(after.size(), -1);
    std::vector<bool> taken(before.size(), false);
    const auto match = [&](auto same) {
        for (size_t a = 0; a < after.size(); ++a) {
            for (size_t b = 0; pair[a] < 0 && b < before.size(); ++b) {
                if (!taken[b] && same(before[b], after[a], b, a)) {
                    pair[a] = static_cast<int>(b);
                    taken[b] = true;
                }
            }
        }
    };
    match([](const MachineConfig& b, const MachineConfig& a, size_t, size_t) { return b == a; });
    match([](const MachineConfig& b, const MachineConfig& a, size_t, size_t) { return b.name == a.name; });
    match([](const MachineConfig&, const MachineConfig&, size_t bi, size_t ai) { return bi == ai; });
    return pair;
}

} // namespace

std::optional<MachineTable> MergeTableChanges(const MachineTable& base, const MachineTable& mine,
                                              const MachineTable& theirs)
{
    const std::vector<MachineConfig> before = Machines(base);
    const std::vector<MachineConfig> other = Machines(theirs);
    // Each machine with its record number in `mine` (0: came from the other table), so the
    // current machine stays the machine it was.
    struct Kept {
        MachineConfig machine;
        int mineRecord = 0;
    };
    std::vector<Kept> result;
    for (const MachineConfig& m : Machines(mine))
        result.push_back({m, static_cast<int>(result.size()) + 1});
    const auto unchangedHere = [&](const MachineConfig& original) {
        return std::find_if(result.begin(), result.end(), [&](const Kept& k) { return k.machine == original; });
    };

    const std::vector<int> otherFrom = Pair(before, other);
    std::vector<bool> keptByOther(before.size(), false);
    for (size_t t = 0; t < other.size(); ++t) {
        if (otherFrom[t] < 0) {
            if (unchangedHere(other[t]) == result.end())
                result.push_back({other[t], 0});
            continue;
        }
        keptByOther[otherFrom[t]] = true;
        const MachineConfig& original = before[otherFrom[t]];
        if (original == other[t])
            continue;
        // Changed there: taken over where this table still holds the machine as it was read.
        if (const auto here = unchangedHere(original); here != result.end())
            here->machine = other[t];
    }
    for (size_t b = 0; b < before.size(); ++b) {
        if (keptByOther[b])
            continue;
        // Deleted there: goes here too, unless it was changed here.
        if (const auto here = unchangedHere(before[b]); here != result.end())
            result.erase(here);
    }

    if (static_cast<int>(result.size()) + 1 > kMachineSlots)
        return std::nullopt;
    MachineTable merged = mine;
    merged.machines = {};
    merged.machines[0] = mine.machines[0] == base.machines[0] ? theirs.machines[0] : mine.machines[0];
    merged.currentMachine = 0;
    for (size_t i = 0; i < result.size(); ++i) {
        merged.machines[i + 1] = result[i].machine;
        if (mine.currentMachine > 0 && result[i].mineRecord == mine.currentMachine)
            merged.currentMachine = static_cast<int>(i) + 1;
    }
    merged.machineCount = static_cast<int>(result.size()) + 1;
    return merged;
}

} // namespace tessel
