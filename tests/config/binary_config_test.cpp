#include "ConfigFixture.h"

#include <QtEndian>

using namespace tessel;
using tessel::test::ConfigFixture;
using tessel::test::FullMachine;

namespace {

class BinaryConfig : public ConfigFixture {
protected:
    int ReadBinary(const QByteArray& bytes) { return ReadBinaryConfigBytes(bytes, table, reporter); }

    static MachineTable TwoMachines()
    {
        MachineTable t;
        t.machines[0] = DefaultTerminalEntry();
        t.machines[1] = FullMachine();
        t.machines[1].name = "Mill 1";
        t.machineCount = 2;
        return t;
    }
};

TEST_F(BinaryConfig, TwoRecords)
{
    const MachineTable written = TwoMachines();
    const QString path = WriteBytes(FormatBinaryConfig(written), "tessel.cfg");
    EXPECT_EQ(ReadBinaryConfigFile(path, table, reporter), 2);
    EXPECT_EQ(table.machineCount, 2);
    EXPECT_EQ(table.machines[0], written.machines[0]);
    EXPECT_EQ(table.machines[1], written.machines[1]);
    EXPECT_EQ(reporter.damaged + reporter.failed, 0);
}

TEST_F(BinaryConfig, LayoutOfOneRecord)
{
    MachineTable t;
    t.machines[0] = NewMachineConfig();
    t.machines[0].name = "AB";
    t.machines[0].speed = 0x12345;
    t.machines[0].triggers[7] = "\r";
    t.machineCount = 1;
    const QByteArray bytes = FormatBinaryConfig(t);
    // marker, capability, name, two extensions, two empty folders
    EXPECT_EQ(bytes.left(22), QByteArray("MD\x02\x00" "AB\x04\x00.ncc\x04\x00.ncc\x00\x00\x00\x00", 22));
    EXPECT_EQ(qFromLittleEndian<int16_t>(bytes.constData() + 22), 2);         // port
    EXPECT_EQ(qFromLittleEndian<int32_t>(bytes.constData() + 24), 0x12345);   // speed
    EXPECT_EQ(bytes.right(3), QByteArray("\x01\x00\r", 3));                    // last trigger
    EXPECT_EQ(bytes.size(), 1 + 1 + 5 * 2 + 10 + 2 + 4 + 5 * 2 + 4 + 11 * 2 + 10 * 2 + 1);
}

TEST_F(BinaryConfig, MarkerAloneHoldsNoRecord)
{
    table.machineCount = 4;
    EXPECT_EQ(ReadBinary("M"), 0);
    EXPECT_EQ(table.machineCount, 0);
    EXPECT_EQ(reporter.failed, 0);
}

TEST_F(BinaryConfig, MissingFileOrNoMarkerIsNotOpened)
{
    table.machineCount = 4;
    EXPECT_EQ(ReadBinaryConfigFile(Path("none.cfg"), table, reporter), kConfigNotOpened);
    EXPECT_EQ(table.machineCount, 0);
    EXPECT_EQ(ReadBinary(""), kConfigNotOpened);
    // A text file met under the binary name (-c) must not be taken apart as records.
    EXPECT_EQ(ReadBinary(QByteArray(kConfigHeader) + "\r\n"), kConfigNotOpened);
    EXPECT_EQ(reporter.failed, 0);
}

TEST_F(BinaryConfig, StringLengthOutside0To60IsFatal)
{
    for (int16_t length : {int16_t(61), int16_t(-1)}) {
        QByteArray bytes("MD");
        char b[2];
        qToLittleEndian(length, b);
        bytes.append(b, 2).append(QByteArray(100, 'x'));
        CountingConfigReporter one;
        table.machineCount = 3;
        EXPECT_EQ(ReadBinaryConfigBytes(bytes, table, one), kConfigUnreadable) << length;
        EXPECT_EQ(one.failed, 1);
        EXPECT_EQ(table.machineCount, 0);
    }
}

TEST_F(BinaryConfig, LengthOf60IsRead)
{
    MachineTable t;
    t.machines[0] = NewMachineConfig();
    t.machines[0].name = QByteArray(60, 'n');
    t.machineCount = 1;
    EXPECT_EQ(ReadBinary(FormatBinaryConfig(t)), 1);
    EXPECT_EQ(table.machines[0].name.size(), 60);
}

TEST_F(BinaryConfig, FileEndingInsideARecordIsFatal)
{
    const QByteArray whole = FormatBinaryConfig(TwoMachines());
    for (qsizetype cut : {qsizetype(2), qsizetype(30), whole.size() - 1}) {
        CountingConfigReporter one;
        EXPECT_EQ(ReadBinaryConfigBytes(whole.left(cut), table, one), kConfigUnreadable) << cut;
        EXPECT_EQ(one.failed, 1) << cut;
    }
}

TEST_F(BinaryConfig, RecordsBeyondTheTableAreNotStored)
{
    MachineTable t;
    t.machineCount = kMachineSlots;
    for (auto& m : t.machines)
        m = NewMachineConfig();
    QByteArray bytes = FormatBinaryConfig(t);
    const qsizetype recordSize = (bytes.size() - 1) / kMachineSlots;
    bytes += bytes.mid(1, recordSize);  // a 51st machine
    EXPECT_EQ(ReadBinary(bytes), kMachineSlots);
    EXPECT_EQ(reporter.damaged, 1);
    EXPECT_EQ(reporter.failed, 0);
}

TEST_F(BinaryConfig, ValuesOutOfRangeAreRepairedWithOneMessage)
{
    MachineTable t = TwoMachines();
    t.machines[0].port = 0;
    t.machines[1].dataBits = 9;
    t.machines[1].blockDelay = -1;
    EXPECT_EQ(ReadBinary(FormatBinaryConfig(t)), 2);
    EXPECT_EQ(table.machines[0].port, 0);  // kept: opening refuses it, no other machine's port
    EXPECT_EQ(table.machines[1].dataBits, 8);
    EXPECT_EQ(table.machines[1].blockDelay, 0);
    EXPECT_EQ(reporter.damaged, 1);
}

} // namespace

namespace {

TEST_F(BinaryConfig, FirstTextWriteKeepsTheFileItReplaces)
{
    // With -c both readers use one path: the binary file is read, a dialog then saves text.
    const QByteArray binary = FormatBinaryConfig(TwoMachines());
    const QString path = WriteBytes(binary, "shop.cfg");
    EXPECT_EQ(ReadConfigFile(path, table, reporter, &state), 0);
    ASSERT_EQ(ReadBinaryConfigFile(path, table, reporter, &state), 2);
    EXPECT_TRUE(state.backupBeforeWrite);
    ASSERT_EQ(WriteConfigFile(path, table, &state), 2);
    EXPECT_EQ(ReadBytes(ConfigBackupPath(path)), binary);
    EXPECT_EQ(ReadConfigFile(path, table, reporter, &state), 2);
}

} // namespace
