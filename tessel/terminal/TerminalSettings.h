#pragma once
// The terminal's line settings as its six lists show them, and their home in the machine
// table: the terminal entry (capability 'T'), so the settings of the last successful
// opening are there the next time.

#include "tessel/config/MachineConfig.h"

#include <QStringList>

namespace tessel {

// Items of the speed list, in order.
QStringList TerminalSpeedItems();

// Selected item of each list (-1: none).
struct TerminalSettings {
    int portIndex = 1;       // COM 1 ... COM 9
    int speedIndex = 1;      // TerminalSpeedItems()
    int dataBitsIndex = 3;   // 5 ... 8
    int stopBitsIndex = 0;   // 1, 2
    int parityIndex = 0;     // None, Odd, Even
    int handshakeIndex = 0;  // None, Xon/Xoff, Hardware, Xon/Xoff/HW

    bool operator==(const TerminalSettings&) const = default;
};

// What the lists show without a terminal entry: COM 2, 300, 8, 1, None, None.
TerminalSettings DefaultTerminalSettings();

// The index of the terminal entry among the records in use: the last 'T' wins. -1: none.
int FindTerminalEntry(const MachineTable& table);

// The lists' selection for an entry; a speed that is not in the list selects none.
TerminalSettings SettingsFromEntry(const MachineConfig& entry);

// Writes the selection into the entry and marks it as the terminal entry.
void StoreSettings(const TerminalSettings& settings, MachineConfig& entry);

// Makes room for a terminal entry at record 0: the other records move up one place and
// currentMachine follows its machine. False (table unchanged) when all slots are in use.
bool InsertTerminalEntry(MachineTable& table);

} // namespace tessel
