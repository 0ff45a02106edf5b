#include "ConfigFixture.h"
#include <vector>

using namespace tessel;
using tessel::test::ConfigFixture;

namespace {

using TextConfigReader = ConfigFixture;

TEST_F(TextConfigReader, MissingFileReturnsZeroAndLeavesTheTable)
{
    table.machineCount = 3;
    table.machines[0].name = "kept";
    EXPECT_EQ(ReadConfigFile(Path(), table, reporter), 0);
    EXPECT_EQ(table.machineCount, 3);
    EXPECT_EQ(table.machines[0].name, "kept");
}

TEST_F(TextConfigReader, FolderIsNotAFile)
{
    EXPECT_EQ(ReadConfigFile(dir.path(), table, reporter), 0);
}

TEST_F(TextConfigReader, BinaryFileIsNotReadAsText)
{
    table.machineCount = 2;
    EXPECT_EQ(Read("M\x01\x00\x00"), 0);
    EXPECT_EQ(table.machineCount, 2);
}

TEST_F(TextConfigReader, FileWithoutSectionGivesNone)
{
    table.machineCount = 2;
    EXPECT_EQ(Read(TextFile({"CAP=D", "PORTSPEED=1,300"})), 0);
    EXPECT_EQ(table.machineCount, 0);
    EXPECT_EQ(Read(""), 0);
}

TEST_F(TextConfigReader, ReadsSectionsInOrder)
{
    EXPECT_EQ(Read(TextFile({"[]", "CAP=T", "PORTSPEED=1,4800", "BITS=8,1,0", "", "  [Mill 1]  ", "CAP=D",
                             "DIRDN=/nc/in", "PORTSPEED=2,9600", "BITS=7,2,2", "ACTION1=^q", "FILTERDN=^m"})), 2);
    EXPECT_EQ(table.machines[0].capability, 'T');
    EXPECT_EQ(table.machines[1].name, "Mill 1");
    EXPECT_EQ(table.machines[1].downloadDir, "/nc/in");
    EXPECT_EQ(table.machines[1].speed, 9600);
    EXPECT_EQ(table.machines[1].triggers[1], "\x11");
    EXPECT_EQ(table.machines[1].downFilterChars, "\r");
    EXPECT_EQ(reporter.damaged, 0);
    EXPECT_FALSE(state.backupBeforeWrite);
}

TEST_F(TextConfigReader, HeaderLineIsNotChecked)
{
    EXPECT_EQ(Read("anything at all\n[A]\nCAP=D\n"), 1);
    EXPECT_EQ(table.machines[0].name, "A");
}

TEST_F(TextConfigReader, NameRunsToTheLastBracket)
{
    struct Case { const char* header; const char* name; };
    for (const Case c : {Case{"[Mill]", "Mill"}, Case{"[Mill] old", "Mill"}, Case{"[a]b]", "a]b"},
                         Case{"[]", ""}, Case{"[Mill", ""}, Case{"[[x]]", "[x]"}}) {
        Read(TextFile({c.header, "CAP=D"}));
        EXPECT_EQ(table.machines[0].name, c.name) << c.header;
    }
}

TEST_F(TextConfigReader, SectionStartsFromAnEmptyRecord)
{
    table.machines[1].name = "Lathe";
    table.machines[1].downloadDir = "/old";
    table.machines[1].triggers[0] = "\x12";
    table.machines[1].speed = 19200;
    Read(TextFile({"[]", "CAP=T", "[]", "CAP=D"}));
    EXPECT_EQ(table.machines[1].name, "");
    EXPECT_EQ(table.machines[1].downloadDir, "");
    EXPECT_EQ(table.machines[1].triggers[0], "");
    EXPECT_EQ(table.machines[1].speed, 0);
}

TEST_F(TextConfigReader, EmptyValueKeepsTheField)
{
    Read(TextFile({"[A]", "CAP=D", "DIRDN=/x", "DIRDN=", "PORTSPEED=3,300", "PORTSPEED=", "BITS=8,1,0"}));
    EXPECT_EQ(table.machines[0].downloadDir, "/x");
    EXPECT_EQ(table.machines[0].port, 3);
    EXPECT_EQ(reporter.damaged, 0);
}

TEST_F(TextConfigReader, ShortListsAreStoredAndReportedOnce)
{
    EXPECT_EQ(Read(TextFile({"[A]", "CAP=D", "BITS=8,1", "SHAKEPROTO=1", "EOBCC=2"})), 1);
    EXPECT_EQ(table.machines[0].dataBits, 8);
    EXPECT_EQ(table.machines[0].stopBits, 1);
    EXPECT_EQ(table.machines[0].parity, 0);
    EXPECT_EQ(table.machines[0].handshake, 1);
    EXPECT_EQ(table.machines[0].eob, 2);
    EXPECT_EQ(reporter.damaged, 1);
}

TEST_F(TextConfigReader, LongListStoresWhatItExpects)
{
    Read(TextFile({"[A]", "PORTSPEED=2,9600,1"}));
    EXPECT_EQ(table.machines[0].port, 2);
    EXPECT_EQ(table.machines[0].speed, 9600);
    EXPECT_EQ(reporter.damaged, 1);
}

TEST_F(TextConfigReader, DamagedMessageOncePerReading)
{
    const QByteArray file = TextFile({"[A]", "BITS=8", "[B]", "BITS=9,9,9,9"});
    Read(file);
    Read(file);
    EXPECT_EQ(reporter.damaged, 2);
}

struct RangeCase {
    const char* line;
    int16_t MachineConfig::*field;
    int expected;
};

TEST_F(TextConfigReader, ValuesOutOfRangeTakeTheNewMachineDefaults)
{
    const RangeCase cases[] = {
        {"BITS=4,1,0", &MachineConfig::dataBits, 8},
        {"BITS=8,3,0", &MachineConfig::stopBits, 1},
        {"BITS=8,1,3", &MachineConfig::parity, 0},
        {"SHAKEPROTO=4,0", &MachineConfig::handshake, 0},
        {"SHAKEPROTO=0,-1", &MachineConfig::protocol, 0},
        {"EOBCC=3,0", &MachineConfig::eob, 0},
        {"EOBCC=0,2", &MachineConfig::charCode, 0},
        {"FSPECDN=2,0,0", &MachineConfig::downNulls, 0},
        {"FSPECUP=0,0,7", &MachineConfig::upComments, 0},
        {"LEADER=1,1,10", &MachineConfig::leaderFeet, 0},
    };
    for (const RangeCase& c : cases) {
        CountingConfigReporter one;
        EXPECT_EQ(ReadConfigBytes(TextFile({"[A]", c.line}), table, one), 1) << c.line;
        EXPECT_EQ(table.machines[0].*c.field, c.expected) << c.line;
        EXPECT_EQ(one.damaged, 1) << c.line;
    }
}

TEST_F(TextConfigReader, SpeedAndDelayOutOfRange)
{
    Read(TextFile({"[A]", "PORTSPEED=1,0", "DELAYS=-5"}));
    EXPECT_EQ(table.machines[0].port, 1);
    EXPECT_EQ(table.machines[0].speed, 4800);
    EXPECT_EQ(table.machines[0].blockDelay, 0);
    EXPECT_EQ(reporter.damaged, 1);
    Read(TextFile({"[A]", "PORTSPEED=9,115200", "BITS=8,1,0", "DELAYS=2000000000", "LEADER=1,0,9"}));
    EXPECT_EQ(table.machines[0].speed, 115200);
    EXPECT_EQ(table.machines[0].blockDelay, 2000000000);
    EXPECT_EQ(reporter.damaged, 1);
}

TEST_F(TextConfigReader, UnknownKeyEndsTheReadingSilently)
{
    for (const char* line : {"cap=D", "NOEQUALS", "NEWKEY=1", "CAP =D"}) {
        MachineTable fresh;
        ConfigFileState fileState;
        CountingConfigReporter quiet;
        EXPECT_EQ(ReadConfigBytes(TextFile({"[]", "CAP=T", "PORTSPEED=1,4800", "BITS=8,1,0", "[Mill]",
                                            "PORTSPEED=2,9600", "BITS=8,1,0", line, "CAP=D", "[Lathe]"}),
                                  fresh, quiet, &fileState), 2) << line;
        EXPECT_EQ(fresh.machineCount, 2);
        EXPECT_EQ(fresh.machines[1].capability, 0) << line;
        EXPECT_EQ(quiet.damaged, 0);
        EXPECT_TRUE(fileState.backupBeforeWrite);
    }
}

TEST_F(TextConfigReader, KeysBeforeTheFirstSectionBelongToNone)
{
    table.machines[0].downloadDir = "/kept";
    EXPECT_EQ(Read(TextFile({"DIRDN=/lost", "[A]", "CAP=D", "PORTSPEED=2,9600", "BITS=8,1,0"})), 1);
    EXPECT_EQ(table.machines[0].downloadDir, "");
    EXPECT_EQ(reporter.damaged, 0);
}

TEST_F(TextConfigReader, SectionsBeyondTheTableAreNotStored)
{
    QByteArray file = QByteArray(kConfigHeader) + "\r\n";
    for (int i = 0; i < kMachineSlots + 3; ++i)
        file += "[M" + QByteArray::number(i) + "]\r\nCAP=D\r\n";
    EXPECT_EQ(Read(file), kMachineSlots);
    EXPECT_EQ(table.machines[kMachineSlots - 1].name, "M49");
    EXPECT_EQ(reporter.damaged, 1);
    EXPECT_TRUE(state.backupBeforeWrite);
}

TEST_F(TextConfigReader, LongLinesAreReadWhole)
{
    const QByteArray folder = "/" + QByteArray(5000, 'd');
    EXPECT_EQ(Read(TextFile({"[A]", ("DIRDN=" + folder).constData(), "CAP=D"})), 1);
    EXPECT_EQ(table.machines[0].downloadDir, folder);
    EXPECT_EQ(table.machines[0].capability, 'D');
}

TEST_F(TextConfigReader, LinesEndedByLfAloneOrCrAlone)
{
    EXPECT_EQ(Read("H\n[A]\nCAP=D\n[B]\rCAP=U\r"), 2);
    EXPECT_EQ(table.machines[1].capability, 'U');
}

TEST_F(TextConfigReader, CaretValuesDecode)
{
    Read(TextFile({"[A]", "ACTION0=^M^J", "ACTION1=^m^j", "ACTION2=x^", "FILTERUP=^`(^`"}));
    EXPECT_EQ(table.machines[0].triggers[0], "\r\n");
    EXPECT_EQ(table.machines[0].triggers[1], "\r\n");
    EXPECT_EQ(table.machines[0].triggers[2], "x^");
    EXPECT_EQ(table.machines[0].upFilterChars, " ( ");
}

TEST_F(TextConfigReader, BytesAbove0x7FPassUnchanged)
{
    Read(TextFile({"[Fr\xE4se]", "DIRUP=/\xFF\x80"}));
    EXPECT_EQ(table.machines[0].name, "Fr\xE4se");
    EXPECT_EQ(table.machines[0].uploadDir, "/\xFF\x80");
}

TEST_F(TextConfigReader, PortOutOfRangeIsKeptAndReported)
{
    // A default port would send the program to another machine: the number stays for
    // opening to refuse. One too large for the field is no port at all.
    const struct { const char* line; int port; } cases[] = {
        {"PORTSPEED=0,4800", 0},
        {"PORTSPEED=10,4800", 10},
        {"PORTSPEED=-3,4800", -3},
        {"PORTSPEED=65537,4800", 0},
    };
    for (const auto& c : cases) {
        CountingConfigReporter one;
        EXPECT_EQ(ReadConfigBytes(TextFile({"[A]", c.line, "BITS=8,1,0"}), table, one), 1) << c.line;
        EXPECT_EQ(table.machines[0].port, c.port) << c.line;
        EXPECT_EQ(table.machines[0].speed, 4800) << c.line;
        EXPECT_EQ(one.damaged, 1) << c.line;
    }
}

TEST_F(TextConfigReader, SectionWithoutItsLineIsDamaged)
{
    // The empty record's 0 data bits and speed must never reach a port unannounced; a
    // mistyped key ends the reading inside the section and leaves it without its line.
    const struct { std::vector<const char*> lines; int damaged; int dataBits; } cases[] = {
        {{"[A]", "CAP=D", "PORTSPEED=2,9600", "BITS=8,1,0"}, 0, 8},
        {{"[A]", "CAP=D", "PORTSPEED=2,9600"}, 1, 0},
        {{"[A]", "CAP=D", "BITS=8,1,0"}, 1, 8},
        {{"[A]", "CAP=D", "PORTSPEED=2,9600", "BITS="}, 1, 0},
        {{"[A]", "CAP=D", "PORTSPEED=2,9600", "Bits=7,2,2"}, 1, 0},
        {{"[A]", "PORTSPEED=2,9600", "[B]", "PORTSPEED=2,9600", "BITS=7,2,2"}, 1, 0},
        {{"[A]", "PORTSPEED=2,9600", "[B]", "PORTSPEED=2,9600"}, 1, 0},  // once per reading
    };
    for (const auto& c : cases) {
        QByteArray file = QByteArray(kConfigHeader) + "\r\n";
        for (const char* line : c.lines)
            file += QByteArray(line) + "\r\n";
        MachineTable fresh;
        CountingConfigReporter one;
        EXPECT_GE(ReadConfigBytes(file, fresh, one), 1) << file.constData();
        EXPECT_EQ(one.damaged, c.damaged) << file.constData();
        // The values stay as the file left them; nothing is made up for the line.
        EXPECT_EQ(fresh.machines[0].dataBits, c.dataBits) << file.constData();
    }
}

} // namespace
