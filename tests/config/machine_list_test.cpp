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

namespace {

ProgramRules RulesNumbered(int blockLimit)
{
    ProgramRules rules;
    rules.characters = ProgramCharacters::Iso840;
    rules.blockLimit = blockLimit;
    rules.checkBeforeSend = true;
    return rules;
}

std::vector<int> RuleLimits(const MachineList& list)
{
    std::vector<int> limits;
    for (int row = 0; row < list.RowCount(); ++row)
        limits.push_back(list.Rules(row) ? list.Rules(row)->blockLimit : -1);
    return limits;
}

} // namespace

TEST(MachineListRules, RulesTravelWithTheirMachineThroughEveryChange)
{
    const MachineTable table = Table({"Mill 1", "Lathe", "Router"});
    MachineList list(table, [](const QByteArray& name) -> std::optional<ProgramRules> {
        if (name == "Lathe")
            return RulesNumbered(20);
        return std::nullopt;
    });
    EXPECT_EQ(RuleLimits(list), (std::vector<int>{-1, 20, -1}));

    MachineConfig haas = NewMachineConfig();
    haas.name = "  Haas  ";
    haas.speed = 9600;
    EXPECT_EQ(list.AddMachine(haas, RulesNumbered(40)), 3);
    EXPECT_EQ(list.Name(3), "Haas");
    EXPECT_EQ(list.Machine(3).speed, 9600);
    EXPECT_EQ(RuleLimits(list), (std::vector<int>{-1, 20, -1, 40}));

    EXPECT_EQ(list.MoveUp(1), 0);
    EXPECT_EQ(list.MoveDown(2), 3);
    EXPECT_EQ(Names(list), (std::vector<QByteArray>{"Lathe", "Mill 1", "Haas", "Router"}));
    EXPECT_EQ(RuleLimits(list), (std::vector<int>{20, -1, 40, -1}));

    list.Delete(0);
    EXPECT_EQ(RuleLimits(list), (std::vector<int>{-1, 40, -1}));
    EXPECT_EQ(list.Add(), 3);   // a new machine has no rules, even in a slot that had some
    EXPECT_EQ(RuleLimits(list), (std::vector<int>{-1, 40, -1, -1}));
}

TEST(MachineListRules, APresetMachineTakesThePromptsPlace)
{
    MachineList list(Table({}));
    ASSERT_TRUE(list.ShowsPrompt());
    MachineConfig fanuc = NewMachineConfig();
    fanuc.name = "Fanuc 0i";
    EXPECT_EQ(list.AddMachine(fanuc, RulesNumbered(0)), 0);
    EXPECT_FALSE(list.ShowsPrompt());
    EXPECT_EQ(Names(list), (std::vector<QByteArray>{"Fanuc 0i"}));
    EXPECT_EQ(list.Committed(Table({})).machineCount, 2);
}

TEST(MachineListRules, AFullListTakesNoPresetMachine)
{
    std::vector<QByteArray> names(MachineList::kMaxRows, "M");
    MachineList list(Table(names));
    EXPECT_EQ(list.AddMachine(NewMachineConfig(), RulesNumbered(0)), -1);
    EXPECT_EQ(list.RowCount(), MachineList::kMaxRows);
}

// What OK does to the rules kept per name: written for machines that carry them, gone for
// names that left the list or now belong to a machine without them.
TEST(MachineListRules, TheConfirmedListSaysWhichNamesKeepWhichRules)
{
    const MachineTable table = Table({"Mill 1", "Lathe", "Router", "Saw"});
    const auto stored = [](const QByteArray& name) -> std::optional<ProgramRules> {
        if (name == "Lathe" || name == "Router")
            return RulesNumbered(name.size());
        return std::nullopt;
    };
    MachineList list(table, stored);
    list.SetName(1, "Lathe 2");        // renamed: its rules go to the new name
    list.Delete(2);                    // Router, with rules, deleted
    list.SetName(2, "Router");         // Saw takes the deleted machine's name: no rules of its own
    MachineConfig haas = NewMachineConfig();
    haas.name = "Haas";
    list.AddMachine(haas, RulesNumbered(99));
    const int blank = list.Add();      // left blank: not kept
    ASSERT_EQ(blank, 4);

    const ProgramRulesChanges changes = list.RulesChanges(table);
    std::vector<std::pair<QByteArray, int>> written;
    for (const auto& [name, rules] : changes.written)
        written.emplace_back(name, rules.blockLimit);
    EXPECT_EQ(written, (std::vector<std::pair<QByteArray, int>>{{"Lathe 2", 5}, {"Haas", 99}}));
    std::vector<QByteArray> removed = changes.removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<QByteArray>{"Lathe", "Mill 1", "Router", "Saw"}));
}
