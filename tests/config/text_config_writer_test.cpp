#include "ConfigFixture.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace tessel;
using tessel::test::ConfigFixture;
using tessel::test::FullMachine;

namespace {

using TextConfigWriter = ConfigFixture;

TEST_F(TextConfigWriter, DefaultFileIsExactlyTheTerminalEntry)
{
    ASSERT_TRUE(WriteDefaultConfigFile(Path()));
    EXPECT_EQ(ReadBytes(Path()),
              "Tessel Configuration File - Do Not Edit\r\n[]\r\nCAP=T\r\nPORTSPEED=1,4800\r\n"
              "BITS=8,1,0\r\nSHAKEPROTO=0,0\r\nDELAYS=0\r\nEOBCC=0,0\r\nFSPECDN=0,0,0\r\n"
              "FSPECUP=0,0,0\r\nLEADER=0,0,0\r\n");
    EXPECT_FALSE(QFileInfo::exists(ConfigBackupPath(Path())));
}

TEST_F(TextConfigWriter, DefaultFileReadBack)
{
    ASSERT_TRUE(WriteDefaultConfigFile(Path()));
    EXPECT_EQ(ReadConfigFile(Path(), table, reporter), 1);
    EXPECT_EQ(table.machineCount, 1);
    EXPECT_EQ(table.machines[0], DefaultTerminalEntry());
    EXPECT_EQ(table.machines[0].port, 1);
    EXPECT_EQ(reporter.damaged, 0);
}

TEST_F(TextConfigWriter, DefaultFileKeepsTheFileItReplaces)
{
    WriteBytes("something the reader found no section in\r\n");
    ASSERT_TRUE(WriteDefaultConfigFile(Path()));
    EXPECT_EQ(ReadBytes(ConfigBackupPath(Path())), "something the reader found no section in\r\n");
    EXPECT_EQ(ReadBytes(Path()), DefaultConfigFileBytes());
}

TEST_F(TextConfigWriter, FullRecordLinesInOrder)
{
    table.machines[0] = FullMachine();
    table.machineCount = 1;
    EXPECT_EQ(FormatConfigFile(table),
              "Tessel Configuration File - Do Not Edit\r\n"
              "[Mill 1 [Fanuc]]\r\nCAP=B\r\nDIRDN=/home/shop/\xE9t\xE9\r\nDIRUP=/home/shop/up\r\n"
              "EXTDN=.tap\r\nEXTUP=.nc\r\nPORTSPEED=3,9600\r\nBITS=7,2,2\r\nSHAKEPROTO=3,2\r\n"
              "DELAYS=250\r\nEOBCC=1,1\r\nFSPECDN=1,0,1\r\nFSPECUP=0,1,1\r\nLEADER=1,1,4\r\n"
              "FILTERDN=\x7F;\r\nFILTERUP=^`^\x9E\r\nACTION0=^R\r\nACTION1=%^M^J\r\nACTION2=^T\r\n"
              "ACTION4=^Q\r\nACTION6=^S^`\r\nACTION7=^\xC0\xC0\r\n");
}

TEST_F(TextConfigWriter, RecordWithOnlyANameIsTenLines)
{
    table.machines[0].capability = 'D';
    table.machines[0].name = "Lathe";
    table.machineCount = 1;
    const QByteArray body = FormatConfigFile(table).mid(sizeof(kConfigHeader) - 1 + 2);
    EXPECT_EQ(body.count("\r\n"), 10);
    EXPECT_TRUE(body.startsWith("[Lathe]\r\nCAP=D\r\nPORTSPEED="));
}

TEST_F(TextConfigWriter, EmptyExtensionLeavesItsLineOut)
{
    table.machines[0].capability = 'U';
    table.machines[0].uploadExt = ".nc";
    table.machineCount = 1;
    const QByteArray file = FormatConfigFile(table);
    EXPECT_TRUE(file.contains("\r\nEXTUP=.nc\r\n"));
    EXPECT_FALSE(file.contains("EXTDN"));
}

TEST_F(TextConfigWriter, DeletedRecordIsLeftOutAndLaterOnesMoveUp)
{
    for (int i = 0; i < 4; ++i) {
        table.machines[i] = i == 0 ? DefaultTerminalEntry() : NewMachineConfig();
        table.machines[i].name = QByteArray("M") + QByteArray::number(i);
    }
    table.machines[2].capability = '?';
    table.machineCount = 4;
    EXPECT_EQ(WriteConfigFile(Path(), table), 4);

    MachineTable back;
    EXPECT_EQ(ReadConfigFile(Path(), back, reporter), 3);
    EXPECT_EQ(back.machineCount, 3);
    EXPECT_EQ(back.machines[1], table.machines[1]);
    EXPECT_EQ(back.machines[2], table.machines[3]);
}

TEST_F(TextConfigWriter, RoundTripGivesTheTableThatWasWritten)
{
    table.machines[0] = DefaultTerminalEntry();
    table.machines[1] = FullMachine();
    table.machines[2] = NewMachineConfig();
    table.machines[2].name = "  spaced  ";
    table.machines[2].triggers[0] = QByteArray("\0\x01\x1B^^ x ^", 9);
    table.machineCount = 3;
    ASSERT_EQ(WriteConfigFile(Path(), table), 3);
    MachineTable back;
    EXPECT_EQ(ReadConfigFile(Path(), back, reporter), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.machines[i], table.machines[i]) << i;
    EXPECT_EQ(reporter.damaged, 0);
}

TEST_F(TextConfigWriter, ReplacesTheFileWhole)
{
    WriteBytes(QByteArray(5000, 'x'));
    table.machines[0] = DefaultTerminalEntry();
    table.machineCount = 1;
    ASSERT_EQ(WriteConfigFile(Path(), table), 1);
    EXPECT_EQ(ReadBytes(Path()), DefaultConfigFileBytes());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"tessel.tesselcfg"});
}

TEST_F(TextConfigWriter, FailureReturnsMinusOneWithTheReason)
{
    WriteBytes("not a folder");
    table.machineCount = 1;
    QString reason;
    EXPECT_EQ(WriteConfigFile(Path() + "/inside.tesselcfg", table, nullptr, &reason), -1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(ReadBytes(Path()), "not a folder");
}

TEST_F(TextConfigWriter, LineBreakInANameIsRefusedAndTheOldFileKept)
{
    const QByteArray old = TextFile({"[Mill]", "CAP=D"});
    WriteBytes(old);
    table.machines[0] = DefaultTerminalEntry();
    table.machines[1] = NewMachineConfig();
    table.machines[1].name = "Mill\nLathe";
    table.machineCount = 2;
    QString reason;
    EXPECT_EQ(WriteConfigFile(Path(), table, nullptr, &reason), -1);
    EXPECT_TRUE(reason.contains("line break"));
    EXPECT_EQ(ReadBytes(Path()), old);
}

TEST_F(TextConfigWriter, FileThatStoppedTheReadingEarlyIsKeptBeforeTheFirstWrite)
{
    const QByteArray original = TextFile({"[]", "CAP=T", "[Mill]", "CAP=D", "NEWKEY=1", "[Lathe]", "CAP=D"});
    WriteBytes(original);
    EXPECT_EQ(ReadConfigFile(Path(), table, reporter, &state), 2);
    EXPECT_TRUE(state.backupBeforeWrite);

    ASSERT_EQ(WriteConfigFile(Path(), table, &state), 2);
    EXPECT_EQ(ReadBytes(ConfigBackupPath(Path())), original);
    EXPECT_FALSE(state.backupBeforeWrite);

    // The next write replaces the file only: the operator's copy stays as it was.
    table.machines[1].name = "Mill 2";
    ASSERT_EQ(WriteConfigFile(Path(), table, &state), 2);
    EXPECT_EQ(ReadBytes(ConfigBackupPath(Path())), original);
}

TEST_F(TextConfigWriter, NoCopyAfterACompleteReading)
{
    WriteBytes(DefaultConfigFileBytes());
    ASSERT_EQ(ReadConfigFile(Path(), table, reporter, &state), 1);
    EXPECT_FALSE(state.backupBeforeWrite);
    ASSERT_EQ(WriteConfigFile(Path(), table, &state), 1);
    EXPECT_FALSE(QFileInfo::exists(ConfigBackupPath(Path())));
}

TEST_F(TextConfigWriter, NegativeCountDoesNotEmptyTheFile)
{
    WriteBytes(DefaultConfigFileBytes());
    table.machineCount = -1;
    QString reason;
    EXPECT_EQ(WriteConfigFile(Path(), table, nullptr, &reason), -1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(ReadBytes(Path()), DefaultConfigFileBytes());
}

TEST_F(TextConfigWriter, OnlyARegularFileIsReplaced)
{
    // A new file renamed over a FIFO (or, for root, over /dev/zero) would take its place for
    // every program on the machine.
    const QString fifo = Path("shop.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    table = MachineTable{};
    table.machines[0] = DefaultTerminalEntry();
    table.machineCount = 1;
    QString reason;
    EXPECT_EQ(WriteConfigFile(fifo, table, nullptr, &reason), -1);
    EXPECT_TRUE(reason.contains("not a regular file")) << reason.toStdString();
    EXPECT_FALSE(WriteDefaultConfigFile(fifo, &reason));
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_FALSE(QFileInfo::exists(ConfigBackupPath(fifo)));
    // Reading one gives nothing, at once.
    EXPECT_EQ(ReadConfigFile(fifo, table, reporter), 0);
    EXPECT_EQ(ReadBinaryConfigFile(fifo, table, reporter), kConfigNotOpened);
}

TEST_F(TextConfigWriter, CountOutsideTheTableIsClamped)
{
    table.machineCount = -1;
    EXPECT_EQ(FormatConfigFile(table), QByteArray(kConfigHeader) + "\r\n");
    table.machineCount = kMachineSlots + 7;
    EXPECT_EQ(FormatConfigFile(table).count("CAP="), kMachineSlots);
}

} // namespace
