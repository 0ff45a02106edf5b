/*
 * Checks the helpers behind the machine menus. They cover the column break of long menus and which
 * records each menu lists by capability letter. They also cover the choice of one download machine
 * from an abbreviation and menu captions with escaped ampersands. Tables are built by hand with
 * Table, which fills only capability and name.
 */
#include "tessel/app/MachineMenus.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

// Record 0 is the terminal entry; then the machines given as "capability name".
MachineTable Table(std::initializer_list<std::pair<char, const char*>> machines)
{
    // Record 0 gets capability 'T' only; the remaining fields keep MachineTable's defaults.
    MachineTable table;
    table.machines[0].capability = 'T';
    int i = 1;
    for (const auto& [capability, name] : machines) {
        table.machines[i].capability = capability;
        table.machines[i].name = name;
        ++i;
    }
    // machineCount counts the terminal entry too: two machines give 3.
    table.machineCount = i;
    return table;
}

} // namespace

TEST(MenuBreakIndex, OneColumnUpTo25ThenHalfRoundedUp)
{
    // Up to 25 items give -1, no break; above that the break is half rounded up, for example 27
    // gives 14 and 49 gives 25.
    const std::pair<int, int> cases[] = {{0, -1}, {1, -1}, {25, -1}, {26, 13}, {27, 14}, {30, 15}, {49, 25}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(MenuBreakIndex(n), expected) << n;
}

TEST(MachineMenus, EachMenuListsItsCapabilitiesInTableOrder)
{
    // Records 1 to 6: D downloads, U uploads, B does both, X does neither, '?' is a deleted
    // record.
    const MachineTable table = Table({{'D', "Mill 1"}, {'U', "Lathe"}, {'B', "Router"}, {'X', "Spare"},
                                      {'?', "Deleted"}, {'B', "Grinder"}});
    EXPECT_EQ(DownloadRecords(table), (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(UploadRecords(table), (std::vector<int>{2, 3, 6}));
    // The edit menu lists every record but the deleted '?' one, X included.
    EXPECT_EQ(EditMachineRecords(table, table.machineCount), (std::vector<int>{1, 2, 3, 4, 6}));
    // Only the first `count` records are looked at.
    EXPECT_EQ(EditMachineRecords(table, 3), (std::vector<int>{1, 2}));
    EXPECT_TRUE(EditMachineRecords(table, -1).empty());
    // A count past the table is bounded by it: still five records.
    EXPECT_EQ(EditMachineRecords(table, 1000).size(), 5u);
}

TEST(MachineMenus, MachineWithoutACapabilityCanBeEditedButNotUsed)
{
    // A section that lost its CAP line: reachable to be repaired, offered for no transfer.
    const MachineTable table = Table({{'D', "Mill 1"}, {'\0', "Lathe"}});
    // A record with capability '\0' is still listed for editing.
    EXPECT_EQ(EditMachineRecords(table, table.machineCount), (std::vector<int>{1, 2}));
    EXPECT_EQ(DownloadRecords(table), std::vector<int>{1});
    EXPECT_TRUE(UploadRecords(table).empty());
}

TEST(MachineMenus, RecordsBeyondTheCountAreNotListed)
{
    MachineTable table = Table({{'D', "Mill 1"}, {'D', "Mill 2"}});
    // machineCount 2 leaves only record 1 inside the table.
    table.machineCount = 2; // Mill 2 was dropped by a re-read
    EXPECT_EQ(DownloadRecords(table), std::vector<int>{1});
}

TEST(MatchMachine, AbbreviationChoosesOneDownloadMachine)
{
    struct Case {
        MachineTable table;
        const char* abbreviation;
        int expected;
    };
    // Matching ignores case and compares the abbreviation with the start of the name, among D and
    // B records only. Exactly one match gives its record; none or several give 0.
    const Case cases[] = {
        {Table({{'D', "Mill 1"}, {'D', "Lathe"}}), "mi", 1},
        {Table({{'D', "Mill 1"}, {'D', "Lathe"}}), "LATHE", 2},
        {Table({{'D', "Mill 1"}, {'D', "Mill 2"}}), "mi", 0},        // ambiguous: nothing
        {Table({{'D', "Mill 1"}, {'D', "Mill 2"}}), "mill 2", 2},
        {Table({{'U', "Mill 1"}}), "mi", 0},                         // upload only
        {Table({{'U', "Mill 1"}, {'B', "Mill 2"}}), "mi", 2},        // the U one does not count
        {Table({{'D', "Mi"}}), "mill", 0},                           // name shorter than the abbreviation
        {Table({{'D', "Mill 1"}}), "", 0},
        {Table({{'D', "Mill 1"}, {'D', "Mill 2"}, {'D', "Mill 3"}}), "m", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchMachine(c.table, c.abbreviation), c.expected) << c.abbreviation;
}

TEST(MachineMenuCaption, PrefixAndEscapedAmpersand)
{
    // Each & is doubled so the menu shows it instead of taking it as a shortcut mark: one becomes
    // two, two become four.
    EXPECT_EQ(MachineMenuCaption("To: ", "Mill 1"), "To: Mill 1");
    EXPECT_EQ(MachineMenuCaption("", "R&D Mill"), "R&&D Mill");
    EXPECT_EQ(MachineMenuCaption("From: ", "A&&B"), "From: A&&&&B");
    // Names are bytes; 0xE9 shows as e-acute.
    EXPECT_EQ(MachineMenuCaption("", QByteArray("Fr\xe9se")), QString::fromUtf8("Fr\xc3\xa9se"));
}
