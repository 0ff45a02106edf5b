// The machine list's private copy: adding, deleting, renaming and reordering machines, and
// the table it hands back on OK.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/MachineList.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessel;

namespace {

// The terminal entry, then one machine per name; each machine's block delay is its position
// times 100, so a test can tell whose settings a record carries.
MachineTable Table(const std::vector<QByteArray>& names)
{
    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    table.machines[0].speed = 9600;
    int i = 1;
    for (const QByteArray& name : names) {
        table.machines[i] = NewMachineConfig();
        table.machines[i].name = name;
        table.machines[i].blockDelay = i * 100;
        ++i;
    }
    table.machineCount = i;
    return table;
}

std::vector<QByteArray> Names(const MachineList& list)
{
    std::vector<QByteArray> names;
    for (int row = 0; row < list.RowCount(); ++row)
        names.push_back(list.Name(row));
    return names;
}

std::vector<int> Delays(const MachineList& list)
{
    std::vector<int> delays;
    for (int row = 0; row < list.RowCount(); ++row)
        delays.push_back(list.Machine(row).blockDelay);
    return delays;
}

} // namespace

TEST(MachineList, CopiesTheMachinesBehindTheHiddenTerminalEntry)
{
    const MachineList list(Table({"Mill 1", "Lathe"}));
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(Names(list), (std::vector<QByteArray>{"Mill 1", "Lathe"}));
    EXPECT_EQ(list.Record(0).capability, 'T');
    EXPECT_FALSE(list.ShowsPrompt());
}

TEST(MachineList, WithoutMachinesOneRowWaitsForTheFirstName)
{
    MachineList list(Table({}));
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_TRUE(list.ShowsPrompt());
    EXPECT_EQ(list.Machine(0), NewMachineConfig());

    list.SetName(0, "Mill 1");
    EXPECT_FALSE(list.ShowsPrompt());
    const MachineTable saved = list.Committed(Table({}));
    ASSERT_EQ(saved.machineCount, 2);
    EXPECT_EQ(saved.machines[0], Table({}).machines[0]);
    MachineConfig expected = NewMachineConfig();
    expected.name = "Mill 1";
    EXPECT_EQ(saved.machines[1], expected);
}

TEST(MachineList, ATableWithoutAnyRecordStartsFromTheDefaultTerminalEntry)
{
    MachineTable empty;
    const MachineList list(empty);
    EXPECT_EQ(list.Record(0), DefaultTerminalEntry());
    EXPECT_TRUE(list.ShowsPrompt());
    EXPECT_EQ(list.Committed(empty).machineCount, 1);
}

TEST(MachineList, NamesAreStoredWithoutTheBlanksAroundThem)
{
    MachineList list(Table({"Mill"}));
    list.SetName(0, "  Big Mill \t");
    EXPECT_EQ(list.Name(0), "Big Mill");
    list.SetName(5, "nowhere");  // no such row: nothing happens
    EXPECT_EQ(list.RowCount(), 1);
}

TEST(MachineList, AddAppendsADefaultMachineUpTo48)
{
    MachineList list(Table({"Mill"}));
    EXPECT_EQ(list.Add(), 1);
    EXPECT_EQ(list.Machine(1), NewMachineConfig());
    while (!list.IsFull())
        list.Add();
    EXPECT_EQ(list.RowCount(), MachineList::kMaxRows);
    EXPECT_EQ(list.Add(), -1);
    EXPECT_EQ(list.RowCount(), MachineList::kMaxRows);
}

TEST(MachineList, DeleteDropsTheMachineWithItsSettings)
{
    struct Case {
        int row;
        int selected;
        std::vector<QByteArray> names;
        std::vector<int> delays;
    };
    const Case cases[] = {
        {0, 0, {"B", "C"}, {200, 300}},
        {1, 1, {"A", "C"}, {100, 300}},
        {2, 1, {"A", "B"}, {100, 200}},  // the last row: the selection moves up
    };
    for (const Case& c : cases) {
        MachineList list(Table({"A", "B", "C"}));
        EXPECT_EQ(list.Delete(c.row), c.selected) << c.row;
        EXPECT_EQ(Names(list), c.names) << c.row;
        EXPECT_EQ(Delays(list), c.delays) << c.row;
        EXPECT_EQ(list.RecordCount(), 3) << c.row;
    }
}

TEST(MachineList, DeletingTheOnlyMachineBringsBackThePrompt)
{
    MachineList list(Table({"Mill"}));
    EXPECT_EQ(list.Delete(0), 0);
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_TRUE(list.ShowsPrompt());
    EXPECT_EQ(list.Machine(0), NewMachineConfig());
    const MachineTable saved = list.Committed(Table({"Mill"}));
    EXPECT_EQ(saved.machineCount, 1);
    EXPECT_EQ(saved.machines[1], MachineConfig());
}

TEST(MachineList, MovingExchangesWholeRecords)
{
    MachineList list(Table({"A", "B", "C"}));
    EXPECT_EQ(list.MoveUp(2), 1);
    EXPECT_EQ(Names(list), (std::vector<QByteArray>{"A", "C", "B"}));
    EXPECT_EQ(Delays(list), (std::vector<int>{100, 300, 200}));
    EXPECT_EQ(list.MoveDown(0), 1);
    EXPECT_EQ(Names(list), (std::vector<QByteArray>{"C", "A", "B"}));
    EXPECT_EQ(Delays(list), (std::vector<int>{300, 100, 200}));
    EXPECT_EQ(list.Record(0).speed, 9600);  // the terminal entry never moves
}

TEST(MachineList, TheFirstRowDoesNotMoveUpNorTheLastDown)
{
    MachineList list(Table({"A", "B"}));
    EXPECT_EQ(list.MoveUp(0), 0);
    EXPECT_EQ(list.MoveDown(1), 1);
    EXPECT_EQ(Names(list), (std::vector<QByteArray>{"A", "B"}));
}

TEST(MachineList, CommitDropsBlankNamesAndKeepsTheFirstRecord)
{
    MachineTable table = Table({"A", "B", "C"});
    table.machines[0].name.clear();
    table.currentMachine = 2;
    MachineList list(table);
    list.SetName(1, "   ");
    list.Add();  // left empty
    const MachineTable saved = list.Committed(table);
    ASSERT_EQ(saved.machineCount, 3);
    EXPECT_EQ(saved.machines[0], table.machines[0]);
    EXPECT_EQ(saved.machines[1].name, "A");
    EXPECT_EQ(saved.machines[2].name, "C");
    EXPECT_EQ(saved.machines[2].blockDelay, 300);
    EXPECT_EQ(saved.machines[3], MachineConfig());
    EXPECT_EQ(saved.currentMachine, 2);
}

TEST(MachineList, ATableOf49MachinesIsFullAndLosesNoneOnCommit)
{
    std::vector<QByteArray> names;
    for (int i = 1; i <= kMachineSlots - 1; ++i)
        names.push_back(QByteArray::number(i));
    const MachineTable table = Table(names);
    MachineList list(table);
    EXPECT_TRUE(list.IsFull());
    EXPECT_EQ(list.Add(), -1);
    EXPECT_EQ(list.Committed(table).machineCount, kMachineSlots);
}

// The file keeps a name between '[' and the last ']' of its line: brackets inside come back
// whole, a line end would cut the file, a character beyond Latin-1 has no byte.
TEST(MachineList, NamesRefuseOnlyWhatTheFileCannotKeep)
{
    struct Case {
        QString text;
        bool accepted;
    };
    const Case cases[] = {
        {"Mill 1", true},
        {"R&D (5-axis) #2 {old}", true},
        {QString::fromUtf8("Dreherei \xC3\xA9\xC3\xBF"), true},  // Latin-1 letters are bytes
        {"Mill [1]", true},
        {"Mill ]", true},
        {"[Mill", true},
        {"]]", true},
        {"Mill\r", false},
        {"Mill\n2", false},
        {QString::fromUtf8("Mill \xE2\x82\xAC"), false},  // the euro sign has no byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(MachineList::AcceptsName(c.text), c.accepted) << c.text.toStdString();
}
