// The converted file: its byte layout, the fixed values for what release 2 lacked, and a
// round trip through Tessel's own reader of the binary file.

#include "Release2Bytes.h"

#include "tessel/config/ConfigFile.h"
#include "tesselconv/BinaryConfigWriter.h"
#include "tesselconv/ConvertedMachine.h"

#include <gtest/gtest.h>

using namespace tesselconv;
using release2::Machine;

namespace {

// Field by field, so a failure names the field.
void ExpectSameMachine(const tessel::MachineConfig& got, const tessel::MachineConfig& want, int record)
{
    // The trace adds the record index to every failure message from the checks below, so a
    // mismatch says which converted machine differs.
    SCOPED_TRACE("record " + std::to_string(record));
    EXPECT_EQ(got.capability, want.capability);
    // Byte-array fields are compared as hex strings, so NUL, CR or high bytes show up readably in
    // a failure message. The loop walks pointers to members so that each field is checked by the
    // same line.
    for (auto field : {&tessel::MachineConfig::name, &tessel::MachineConfig::uploadExt,
                       &tessel::MachineConfig::downloadExt, &tessel::MachineConfig::uploadDir,
                       &tessel::MachineConfig::downloadDir, &tessel::MachineConfig::downFilterChars,
                       &tessel::MachineConfig::upFilterChars})
        EXPECT_EQ((got.*field).toHex().toStdString(), (want.*field).toHex().toStdString());
    EXPECT_EQ(got.speed, want.speed);
    EXPECT_EQ(got.blockDelay, want.blockDelay);
    for (auto field : {&tessel::MachineConfig::port, &tessel::MachineConfig::dataBits,
                       &tessel::MachineConfig::stopBits, &tessel::MachineConfig::parity,
                       &tessel::MachineConfig::handshake, &tessel::MachineConfig::protocol,
                       &tessel::MachineConfig::eob, &tessel::MachineConfig::charCode,
                       &tessel::MachineConfig::downNulls, &tessel::MachineConfig::downSpaces,
                       &tessel::MachineConfig::downComments, &tessel::MachineConfig::upNulls,
                       &tessel::MachineConfig::upSpaces, &tessel::MachineConfig::upComments,
                       &tessel::MachineConfig::punchLeader, &tessel::MachineConfig::punchTrailer,
                       &tessel::MachineConfig::leaderFeet})
        EXPECT_EQ(got.*field, want.*field);
    // Triggers are compared one by one up to the expected count, with the index streamed into the
    // message.
    for (size_t i = 0; i < want.triggers.size(); ++i)
        EXPECT_EQ(got.triggers[i].toHex().toStdString(), want.triggers[i].toHex().toStdString())
            << "trigger " << i;
}

// A literal's bytes, NULs included.
template <size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    // N counts the literal's terminating NUL, so N - 1 keeps every written byte, embedded "\x00"
    // included, and drops only the terminator. QByteArray built from a plain const char* would
    // stop at the first NUL.
    return QByteArray(literal, N - 1);
}

// What Tessel must hold for a converted release-2 record.
tessel::MachineConfig Expected(const Release2Record& r)
{
    tessel::MachineConfig m;
    m.capability = r.capability;
    m.name = r.name;
    m.uploadExt = r.uploadExt;
    m.downloadExt = r.downloadExt;
    m.uploadDir = r.uploadDir;
    m.downloadDir = r.downloadDir;
    m.port = r.port;
    m.speed = r.speed;
    m.dataBits = r.dataBits;
    m.stopBits = r.stopBits;
    m.parity = r.parity;
    m.handshake = r.handshake;
    m.eob = r.eob;
    m.charCode = r.charCode;
    m.downNulls = r.downNulls;
    m.downSpaces = r.downSpaces;
    m.downComments = r.downComments;
    m.punchLeader = r.punchLeader;
    m.punchTrailer = r.punchTrailer;
    m.leaderFeet = r.leaderFeet;
    m.downFilterChars = r.downFilterChars;
    m.triggers = r.triggers;
    // Release 2 knew none of these.
    m.protocol = 0;
    // Block delay is the four-byte field of the layout; together with protocol it sits between
    // handshake and eob in the written file.
    m.blockDelay = 0;
    // The upload filter flags and characters must come out as three zero shorts and a zero-length
    // string, as the layout test expects after "%".
    m.upNulls = m.upSpaces = m.upComments = 0;
    m.upFilterChars.clear();
    return m;
}

} // namespace

// Four records go in, the third marked '?'. Three come out in input order with one counted as
// skipped, and the terminal entry 'T' stays first.
TEST(ConvertRecords, LeavesOutDeletedMachinesAndKeepsTheOrder)
{
    const ConvertedTable table = ConvertRecords(release2::ShopWithADeletedMachine());
    ASSERT_EQ(table.machines.size(), 3u);
    EXPECT_EQ(table.skipped, 1);
    EXPECT_EQ(table.machines[0].capability, 'T');
    EXPECT_EQ(table.machines[1].name, "Mill 1");
    EXPECT_EQ(table.machines[2].name, "Lathe 2");
}

TEST(ConvBinaryWriter, WritesTheMarkerAndEachFieldInItsPlace)
{
    // Short distinct strings keep each length prefix easy to see in the expected bytes.
    Release2Record r = Machine('B', "Mill");
    r.uploadExt = ".u";
    r.downloadExt = ".d";
    r.uploadDir = "U";
    r.downloadDir = "D";
    // The four distinct bytes prove the long is written little-endian: 0x01020304 must appear as
    // 04 03 02 01.
    r.speed = 0x01020304;
    // One-byte triggers show up as length 1 followed by their digit, which also checks that all
    // eight keep their order.
    r.triggers = {"0", "1", "2", "3", "4", "5", "6", "7"};
    const QByteArray bytes = FormatBinaryConfig({ConvertRecord(r)});

    // The marker 'M' comes first, then the capability byte, with no length prefix.
    QByteArray expected = Bytes("MB");
    // Each string is a 16-bit little-endian length followed by its bytes; for example, "Mill"
    // becomes 04 00 followed by the four letters.
    expected += Bytes("\x04\x00" "Mill" "\x02\x00" ".u" "\x02\x00" ".d" "\x01\x00" "U" "\x01\x00" "D");
    expected += Bytes("\x02\x00" "\x04\x03\x02\x01");                 // port, speed
    expected += Bytes("\x07\x00" "\x02\x00" "\x02\x00" "\x01\x00");  // bits, stop, parity, handshake
    expected += Bytes("\x00\x00" "\x00\x00\x00\x00");                 // protocol, block delay
    expected += Bytes("\x01\x00" "\x00\x00" "\x01\x00" "\x00\x00" "\x01\x00"); // eob .. downComments
    expected += Bytes("\x00\x00" "\x00\x00" "\x00\x00");              // upload filter flags
    expected += Bytes("\x01\x00" "\x01\x00" "\x03\x00");              // leader, trailer, feet
    // Download filter "%" is length 1 plus '%'; the upload filter that follows is empty, so only
    // its 00 00 length appears.
    expected += Bytes("\x01\x00" "%" "\x00\x00");                      // filter characters
    for (char t = '0'; t <= '7'; ++t)
        expected += Bytes("\x01\x00") + t;
    // Space-separated hex lets gtest show both layouts byte by byte on failure.
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
}

TEST(ConvBinaryWriter, TesselReadsTheConvertedFileFieldByField)
{
    // This fourth machine has a 60-byte name and port 9, values that differ from every other
    // record.
    Release2Record wide = Machine('U', QByteArray(60, 'W'), 9);
    wide.uploadDir = QByteArray(60, 'u');
    wide.downloadDir = "";
    // The explicit length 5 keeps the leading NUL; the set shows control and high bytes pass
    // through unchanged.
    wide.downFilterChars = QByteArray("\x00\r\n\x80\xff", 5);
    // Empty triggers between filled ones check that zero-length strings keep their positions.
    wide.triggers = {QByteArray(60, '\x7f'), "", "\x14", "", "\x11", "", "\x13", ""};
    wide.speed = 115200;
    wide.dataBits = 8;
    wide.stopBits = 1;
    wide.parity = 0;
    wide.handshake = 3;
    wide.eob = 0;
    wide.charCode = 1;
    wide.leaderFeet = 9;
    // Five records, the third of them ('?') deleted.
    std::vector<Release2Record> records = release2::ShopWithADeletedMachine();
    records.push_back(wide);

    const ConvertedTable converted = ConvertRecords(records);
    tessel::MachineTable table;
    tessel::CountingConfigReporter reporter;
    // The converted bytes go through Tessel's own reader, which fills the table and counts failed
    // and damaged records in the reporter.
    const int count = tessel::ReadBinaryConfigBytes(FormatBinaryConfig(converted.machines), table, reporter);

    ASSERT_EQ(count, 4);
    EXPECT_EQ(reporter.failed, 0);
    EXPECT_EQ(reporter.damaged, 0);
    // The source records in output order: index 2, the deleted "Old Lathe", is left out.
    const Release2Record* kept[] = {&records[0], &records[1], &records[3], &records[4]};
    for (int i = 0; i < count; ++i)
        ExpectSameMachine(table.machines[i], Expected(*kept[i]), i);
}

TEST(ConvBinaryWriter, NoMachineGivesTheMarkerAlone)
{
    // With no machines, only the marker byte is written.
    EXPECT_EQ(FormatBinaryConfig({}), QByteArray("M"));
}
