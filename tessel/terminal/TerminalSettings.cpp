#include "tessel/terminal/TerminalSettings.h"

#include "tessel/config/ConfigFile.h"

namespace tessel {

QStringList TerminalSpeedItems()
{
    return {QStringLiteral("110"),   QStringLiteral("300"),   QStringLiteral("600"),
            QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
            QStringLiteral("9600"),  QStringLiteral("14400"), QStringLiteral("19200"),
            QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
}

TerminalSettings DefaultTerminalSettings()
{
    return TerminalSettings{};
}

int FindTerminalEntry(const MachineTable& table)
{
    int found = -1;
    const int count = std::min(table.machineCount, kMachineSlots);
    for (int i = 0; i < count; ++i) {
        if (table.machines[static_cast<std::size_t>(i)].capability == 'T')
            found = i;
    }
    return found;
}

TerminalSettings SettingsFromEntry(const MachineConfig& entry)
{
    TerminalSettings s;
    s.portIndex = entry.port - 1;
    s.speedIndex = TerminalSpeedItems().indexOf(QString::number(entry.speed));
    s.dataBitsIndex = entry.dataBits - 5;
    s.stopBitsIndex = entry.stopBits - 1;
    s.parityIndex = entry.parity;
    s.handshakeIndex = entry.handshake;
    return s;
}

void StoreSettings(const TerminalSettings& settings, MachineConfig& entry)
{
    const QStringList speeds = TerminalSpeedItems();
    entry.capability = 'T';
    entry.port = static_cast<int16_t>(settings.portIndex + 1);
    if (settings.speedIndex >= 0 && settings.speedIndex < speeds.size())
        entry.speed = speeds[settings.speedIndex].toInt();
    entry.dataBits = static_cast<int16_t>(settings.dataBitsIndex + 5);
    entry.stopBits = static_cast<int16_t>(settings.stopBitsIndex + 1);
    entry.parity = static_cast<int16_t>(settings.parityIndex);
    entry.handshake = static_cast<int16_t>(settings.handshakeIndex);
}

bool InsertTerminalEntry(MachineTable& table)
{
    const int count = std::max(table.machineCount, 0);
    if (count >= kMachineSlots)
        return false;
    for (int i = count; i > 0; --i)
        table.machines[static_cast<std::size_t>(i)] = table.machines[static_cast<std::size_t>(i - 1)];
    table.machines[0] = DefaultTerminalEntry();
    table.machineCount = count + 1;
    ++table.currentMachine;
    return true;
}

} // namespace tessel
