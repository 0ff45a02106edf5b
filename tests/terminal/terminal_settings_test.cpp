// The terminal's settings lists and the terminal entry of the machine table.
#include "tessel/config/ConfigFile.h"
#include "tessel/terminal/TerminalSettings.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

MachineConfig Machine(char capability, const char* name)
{
    MachineConfig m = NewMachineConfig();
    m.capability = capability;
    m.name = name;
    return m;
}

TEST(TerminalEntry, TheLastTerminalRecordInUseWins)
{
    MachineTable table;
    table.machines[0] = Machine('T', "t0");
    table.machines[1] = Machine('D', "mill");
    table.machines[2] = Machine('T', "t2");
    table.machines[3] = Machine('T', "beyond the count");
    table.machineCount = 3;
    EXPECT_EQ(FindTerminalEntry(table), 2);
    table.machines[2].capability = '?';
    EXPECT_EQ(FindTerminalEntry(table), 0);
    table.machines[0].capability = 'B';
    EXPECT_EQ(FindTerminalEntry(table), -1);
}

TEST(TerminalEntry, ListsShowTheEntryAndStoreBackTheSame)
{
    MachineConfig entry = Machine('T', "t");
    entry.port = 3;
    entry.speed = 14400;
    entry.dataBits = 7;
    entry.stopBits = 2;
    entry.parity = 2;
    entry.handshake = 3;
    const TerminalSettings shown = SettingsFromEntry(entry);
    EXPECT_EQ(shown, (TerminalSettings{2, 7, 2, 1, 2, 3}));
    MachineConfig stored = Machine('D', "t");
    StoreSettings(shown, stored);
    EXPECT_EQ(stored, entry);
}

TEST(TerminalEntry, ASpeedNotInTheListSelectsNoneAndIsKeptOnStore)
{
    MachineConfig entry = Machine('T', "t");
    entry.speed = 250000;
    const TerminalSettings shown = SettingsFromEntry(entry);
    EXPECT_EQ(shown.speedIndex, -1);
    StoreSettings(shown, entry);
    EXPECT_EQ(entry.speed, 250000);
}

TEST(TerminalEntry, DefaultsAreCom2At300EightOneNoneNone)
{
    MachineConfig entry;
    StoreSettings(DefaultTerminalSettings(), entry);
    EXPECT_EQ(entry.capability, 'T');
    EXPECT_EQ(entry.port, 2);
    EXPECT_EQ(entry.speed, 300);
    EXPECT_EQ(entry.dataBits, 8);
    EXPECT_EQ(entry.stopBits, 1);
    EXPECT_EQ(entry.parity, 0);
    EXPECT_EQ(entry.handshake, 0);
}

TEST(TerminalEntry, InsertedInFrontOfTheMachinesWhichKeepTheirOrder)
{
    MachineTable table;
    table.machines[0] = Machine('D', "mill");
    table.machines[1] = Machine('U', "lathe");
    table.machineCount = 2;
    table.currentMachine = 1;
    ASSERT_TRUE(InsertTerminalEntry(table));
    EXPECT_EQ(table.machineCount, 3);
    EXPECT_EQ(table.machines[0].capability, 'T');
    EXPECT_EQ(table.machines[1].name, "mill");
    EXPECT_EQ(table.machines[2].name, "lathe");
    EXPECT_EQ(table.currentMachine, 2);   // still the lathe
}

TEST(TerminalEntry, AFullTableIsLeftAlone)
{
    MachineTable table;
    for (int i = 0; i < kMachineSlots; ++i)
        table.machines[static_cast<std::size_t>(i)] = Machine('D', "m");
    table.machineCount = kMachineSlots;
    const MachineTable before = table;
    EXPECT_FALSE(InsertTerminalEntry(table));
    EXPECT_EQ(table.machineCount, before.machineCount);
    EXPECT_EQ(table.machines, before.machines);
}

} // namespace
