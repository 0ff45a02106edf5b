// Two Tessels on one configuration file: a write notices that the other saved since this one
// read the file, the operator's answer decides (take the other's machines over, overwrite,
// or save nothing), the merge keeps both sides' machines, and the lock keeps two writes from
// interleaving.

#include "tessel/config/ConfigSave.h"
#include "tessel/config/ConfigWriteLock.h"
#include "tessel/config/TableMerge.h"
#include "tests/config/ConfigFixture.h"

#include <QThread>

#include <atomic>
#include <thread>

namespace tessel::test {
namespace {

// Checks how two Tessel instances share one configuration file. Named and Table build
// MachineTables with the terminal entry in slot 0 and named machines after it, and Shown turns a
// table into "Name:speed" text for comparison. The merge tests give MergeTableChanges a base, this
// instance's table and the other's, then check what comes out. The fixture tests put a two-machine
// file on disk in SetUp and let each instance read it with its own ConfigFileState. One instance
// then writes, and the tests check how the other's WriteConfigFile or SaveConfigFile reacts, and
// that a held ConfigWriteLock makes a write on another thread wait.
MachineConfig Named(const char* name, int speed = 9600)
{
    MachineConfig m = NewMachineConfig();
    m.name = name;
    m.speed = speed;
    return m;
}

// The terminal entry and the named machines.
MachineTable Table(std::initializer_list<MachineConfig> machines)
{
    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    int i = 1;
    for (const MachineConfig& m : machines)
        table.machines[i++] = m;
    // i ends one past the last machine, so the count includes slot 0: Table({mill, lathe}) has
    // machineCount 3.
    table.machineCount = i;
    return table;
}

// Names and speeds, in table order ("Mill:9600 Lathe:4800").
std::string Shown(const MachineTable& table)
{
    std::string out;
    // Starting at 1 leaves the terminal entry out, and a blank goes in only between entries.
    for (int i = 1; i < table.machineCount; ++i)
        out += (out.empty() ? "" : " ") + table.machines[i].name.toStdString() + ":" +
               std::to_string(table.machines[i].speed);
    return out;
}

TEST(TableMerge, EachSideKeepsItsMachinesAndThisOperatorHasTheLastWord)
{
    // All three use the default 9600, so a speed other than 9600 in a result shows whose change
    // survived.
    const MachineConfig mill = Named("Mill"), lathe = Named("Lathe"), haas = Named("Haas");
    struct Case {
        const char* name;
        MachineTable mine;
        MachineTable theirs;
        const char* merged;
    };
    // Both sides read this table; each case changes it a different way on each side.
    const MachineTable base = Table({mill, lathe, haas});
    const Case cases[] = {
        {"both add", Table({mill, lathe, haas, Named("Okuma")}), Table({mill, lathe, haas, Named("Mazak")}),
         "Mill:9600 Lathe:9600 Haas:9600 Okuma:9600 Mazak:9600"},
        {"the other changed a machine, this one another",
         Table({Named("Mill", 4800), lathe, haas}), Table({mill, Named("Lathe", 19200), haas}),
         "Mill:4800 Lathe:19200 Haas:9600"},
        {"both changed one machine", Table({Named("Mill", 4800), lathe, haas}), Table({Named("Mill", 2400), lathe, haas}),
         "Mill:4800 Lathe:9600 Haas:9600"},
        {"the other deleted one this one left alone", Table({mill, lathe, haas, Named("Okuma")}), Table({mill, haas}),
         "Mill:9600 Haas:9600 Okuma:9600"},
        {"the other deleted one this one changed", Table({mill, Named("Lathe", 4800), haas}), Table({mill, haas}),
         "Mill:9600 Lathe:4800 Haas:9600"},
        {"this one deleted one, the other added one", Table({mill, haas}), Table({mill, lathe, haas, Named("Mazak")}),
         "Mill:9600 Haas:9600 Mazak:9600"},
        {"this one renamed and moved, the other changed another", Table({Named("Mill 1"), haas, lathe}),
         Table({mill, lathe, Named("Haas", 4800)}), "Mill 1:9600 Haas:4800 Lathe:9600"},
        {"the other renamed one", Table({mill, lathe, haas}), Table({mill, Named("Lathe 2"), haas}),
         "Mill:9600 Lathe 2:9600 Haas:9600"},
        {"both added the same machine", Table({mill, lathe, haas, Named("Okuma")}),
         Table({mill, lathe, haas, Named("Okuma")}), "Mill:9600 Lathe:9600 Haas:9600 Okuma:9600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The merge returns an optional, and every case here expects a table back.
        const std::optional<MachineTable> merged = MergeTableChanges(base, c.mine, c.theirs);
        ASSERT_TRUE(merged);
        EXPECT_EQ(Shown(*merged), c.merged);
    }
}

TEST(TableMerge, TheTerminalEntryAndTheCurrentMachineFollowTheirChangesAndTooManyMachinesAreRefused)
{
    const MachineConfig mill = Named("Mill"), lathe = Named("Lathe");
    const MachineTable base = Table({mill, lathe});
    MachineTable mine = Table({mill, lathe});
    // Mine points at the lathe as record 2; once the other's deletion of the mill is merged in,
    // the lathe is record 1, so currentMachine must follow to 1.
    mine.currentMachine = 2;                       // the lathe
    MachineTable theirs = Table({lathe});          // the mill deleted there
    theirs.machines[0].speed = 19200;              // and the terminal's speed changed
    std::optional<MachineTable> merged = MergeTableChanges(base, mine, theirs);
    ASSERT_TRUE(merged);
    // The mill survives on neither side's terms: mine left it alone and theirs deleted it, so it
    // is gone.
    EXPECT_EQ(Shown(*merged), "Lathe:9600");
    EXPECT_EQ(merged->currentMachine, 1);
    EXPECT_EQ(merged->machines[0].speed, 19200);
    // A terminal speed changed here wins over the other's.
    mine.machines[0].speed = 300;
    EXPECT_EQ(MergeTableChanges(base, mine, theirs)->machines[0].speed, 300);

    // Every one of the kMachineSlots slots is used here: the terminal entry plus M1 onward.
    // Merging in the other's added "Extra" would need one more slot, so the merge must return an
    // empty optional.
    MachineTable full;
    full.machines[0] = DefaultTerminalEntry();
    for (int i = 1; i < kMachineSlots; ++i)
        full.machines[i] = Named(QByteArray("M" + QByteArray::number(i)).constData());
    full.machineCount = kMachineSlots;
    MachineTable moreThere = Table({mill, lathe, Named("Extra")});
    EXPECT_FALSE(MergeTableChanges(base, full, moreThere));
}

class TwoInstances : public ConfigFixture {
protected:
    // What a Tessel holds of the file: its table and what it knows of the file.
    struct Instance {
        // The machines this instance read from the file.
        MachineTable table;
        // What this instance knows of the file from its read or its own last write; a later write
        // compares it with the file to see whether someone else saved.
        ConfigFileState state;
    };

    Instance Start()
    {
        Instance tessel;
        CountingConfigReporter quiet;
        (void)ReadConfigFile(Path(), tessel.table, quiet, &tessel.state);
        return tessel;
    }

    MachineTable OnDisk()
    {
        MachineTable onDisk;
        CountingConfigReporter quiet;
        (void)ReadConfigFile(Path(), onDisk, quiet);
        return onDisk;
    }

    // Each test starts from a file holding Mill and Lathe. The 3 written are those two records
    // plus the terminal entry.
    void SetUp() override { ASSERT_EQ(WriteConfigFile(Path(), Table({Named("Mill"), Named("Lathe")})), 3); }
};

TEST_F(TwoInstances, AWriteOverAFileSavedByTheOtherIsRefusedAndAFileOnlyTouchedIsNot)
{
    Instance first = Start();
    Instance second = Start();
    first.table = Table({Named("Mill"), Named("Lathe"), Named("Okuma")});
    // Nothing changed the file since first read it, so this write goes through: three machines
    // plus the terminal entry make 4 records.
    ASSERT_EQ(WriteConfigFile(Path(), first.table, &first.state), 4);

    const QByteArray afterFirst = ReadBytes(Path());
    second.table.machines[1].speed = 4800;
    QString reason;
    // The second's state still describes the file from before first's write, so the write is
    // refused with a reason and the bytes on disk stay as first left them.
    EXPECT_EQ(WriteConfigFile(Path(), second.table, &second.state, &reason), kConfigChangedSinceRead);
    EXPECT_EQ(reason, QStringLiteral("The file was changed by another program since Tessel read it"));
    EXPECT_EQ(ReadBytes(Path()), afterFirst);

    // The same bytes written again (a copy, an editor's save) change nothing that matters.
    QFile::remove(Path());
    // first.state must have been updated by its own write above, because the write that follows
    // succeeds on a file holding first's bytes, not the ones it originally read.
    WriteBytes(afterFirst);
    first.table.machines[2].speed = 2400;
    EXPECT_EQ(WriteConfigFile(Path(), first.table, &first.state), 4);
}

TEST_F(TwoInstances, EachAnswerToTheQuestionDoesWhatItSays)
{
    struct Case {
        ConfigConflictAnswer answer;
        int written;
        bool merged;
        const char* onDisk;
    };
    // Reload merges the second's Mill at 4800 into first's three machines and writes 4 records;
    // Overwrite writes the second's two machines alone, losing Okuma; Cancel writes nothing (-1)
    // and leaves first's file.
    const Case cases[] = {
        {ConfigConflictAnswer::Reload, 4, true, "Mill:4800 Lathe:9600 Okuma:9600"},
        {ConfigConflictAnswer::Overwrite, 3, false, "Mill:4800 Lathe:9600"},
        {ConfigConflictAnswer::Cancel, -1, false, "Mill:9600 Lathe:9600 Okuma:9600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // Rewrites the two-machine file so each case starts from the same disk state.
        SetUp();
        Instance first = Start();
        Instance second = Start();
        // Only first.state learns of this write, so the second's save that follows sees a changed
        // file.
        ASSERT_EQ(WriteConfigFile(Path(), Table({Named("Mill"), Named("Lathe"), Named("Okuma")}), &first.state), 4);

        second.table.machines[1].speed = 4800;
        int asked = 0;
        // The callback runs only when a conflict is found; asked counts how often the operator was
        // questioned.
        const ConfigSaveResult saved = SaveConfigFile(Path(), second.table, second.state, [&] {
            ++asked;
            return c.answer;
        });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(saved.written, c.written);
        EXPECT_EQ(saved.merged, c.merged);
        EXPECT_EQ(saved.cancelled, c.answer == ConfigConflictAnswer::Cancel);
        EXPECT_EQ(Shown(OnDisk()), c.onDisk);
        if (c.written > 0) {
            EXPECT_EQ(Shown(saved.table), c.onDisk);
            // Now the second knows the file: its next save asks nothing.
            const ConfigSaveResult again = SaveConfigFile(Path(), saved.table, second.state, [&] {
                ++asked;
                return ConfigConflictAnswer::Cancel;
            });
            EXPECT_EQ(again.written, c.written);
            EXPECT_EQ(asked, 1);
        }
    }
}

TEST_F(TwoInstances, AWriteWaitsForTheOtherTesselsWriteToEnd)
{
    Instance first = Start();
    // Stays 0 until the writing thread finishes.
    std::atomic<int> written{0};
    std::thread second;
    {
        // The lock is held until the end of this block, standing in for the other Tessel's write
        // in progress.
        const ConfigWriteLock other(Path());
        ASSERT_TRUE(other.Held());
        // Adding 100 keeps any result above -100, even 0 or -1, apart from the 0 that means "not
        // finished". A successful write of 3 records leaves 103.
        second = std::thread([&] { written = WriteConfigFile(Path(), first.table, &first.state) + 100; });
        QThread::msleep(300);
        // Still waiting: it may not check the file before the other's write is done.
        EXPECT_EQ(written.load(), 0);
    }
    // The lock was released when the block ended, so the waiting write can now run and the join
    // returns.
    second.join();
    EXPECT_EQ(written.load(), 103);
}

} // namespace
} // namespace tessel::test
