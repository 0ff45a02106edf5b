// Taking a release-2 file apart: whole records or nothing.

#include "Release2Bytes.h"

#include "tesselconv/Release2File.h"

#include <gtest/gtest.h>

using namespace tesselconv;
using release2::FileBytes;
using release2::Machine;

namespace {

// Every field different from its neighbours, bytes above 0x7F and control characters
// included, strings at the longest length release 2 allowed.
Release2Record Unusual()
{
    Release2Record r;
    r.capability = 'X';
    r.name = QByteArray(60, 'N');
    r.uploadExt = ".\xe9up";
    r.downloadExt = "";
    r.uploadDir = "C:\\UP";
    // The explicit size keeps the embedded NUL and the two bytes after it; a plain const char*
    // would stop at the NUL.
    r.downloadDir = QByteArray("D:\\\x00DN", 6);
    r.port = 9;
    r.speed = 115200;
    r.dataBits = 5;
    r.stopBits = 1;
    r.parity = 1;
    r.handshake = 3;
    r.eob = 2;
    r.charCode = 1;
    r.downNulls = 1;
    r.downSpaces = 1;
    r.downComments = 0;
    r.punchLeader = 0;
    r.punchTrailer = 1;
    r.leaderFeet = 8;
    r.downFilterChars = "\r\n\x80\xff";
    // Eight triggers: one empty, one holding an escape byte, and one at the 60-byte limit.
    r.triggers = {"a", "bb", "", "\x1b", QByteArray(60, '\xfe'), "f", "g", "h"};
    return r;
}

} // namespace

// Writing records with FileBytes and reading them back must give equal records, fields and order
// alike, so the reader and the test writer agree on every field.
TEST(Release2Reader, TakesEveryFieldOfEveryRecordInFileOrder)
{
    const std::vector<Release2Record> records = {release2::Terminal(), Unusual(), Machine('D', "Mill")};
    const Release2Reading reading = ReadRelease2Bytes(FileBytes(records));
    EXPECT_TRUE(reading.readable);
    EXPECT_EQ(reading.records, records);
}

TEST(Release2Reader, TheLeadingByteMeansNothing)
{
    const std::vector<Release2Record> records = release2::ShopWithADeletedMachine();
    // The same records come back whatever the first byte of the file is.
    for (char leading : {'Z', 'M', '\0', '\xff'}) {
        const Release2Reading reading = ReadRelease2Bytes(FileBytes(records, leading));
        EXPECT_TRUE(reading.readable) << int(leading);
        EXPECT_EQ(reading.records, records) << int(leading);
    }
}

TEST(Release2Reader, ShortFilesHoldWhatIsThere)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        size_t records;
    };
    // A file that stops at a record boundary is readable, even with no records at all; only a
    // record cut short is damage.
    const Case cases[] = {
        {"empty file", QByteArray(), 0},
        {"leading byte alone", QByteArray("Z"), 0},
        {"leading byte and one record", FileBytes({release2::Terminal()}), 1},
    };
    for (const Case& c : cases) {
        const Release2Reading reading = ReadRelease2Bytes(c.bytes);
        EXPECT_TRUE(reading.readable) << c.what;
        EXPECT_EQ(reading.records.size(), c.records) << c.what;
    }
}

TEST(Release2Reader, TwentyFiveRecordsAreTheMost)
{
    std::vector<Release2Record> records(kMaxRelease2Records, Machine('D', "Mill"));
    const Release2Reading full = ReadRelease2Bytes(FileBytes(records));
    EXPECT_TRUE(full.readable);
    EXPECT_EQ(full.records.size(), size_t(kMaxRelease2Records));

    // One record past kMaxRelease2Records refuses the whole file rather than returning the first
    // records alone.
    records.push_back(Machine('D', "One too many"));
    const Release2Reading over = ReadRelease2Bytes(FileBytes(records));
    EXPECT_FALSE(over.readable);
    EXPECT_TRUE(over.records.empty());
}

TEST(Release2Reader, DamagedFilesAreRefusedWhole)
{
    const QByteArray good = FileBytes({release2::Terminal(), Machine('D', "Mill")});
    // Offsets in the second record: its name's length follows the capability byte.
    const qsizetype second = 1 + release2::RecordBytes(release2::Terminal()).size();
    const qsizetype nameLength = second + 1;
    // The file ends with the last trigger's two-byte length and its one byte "%", so that length
    // starts three bytes before the end.
    const qsizetype lastTriggerLength = good.size() - 2 - 1;  // "%" is the last trigger

    // Writes a little-endian 16-bit value over two bytes of a copy, leaving good itself unchanged.
    auto withShort = [&](qsizetype at, int16_t value) {
        QByteArray bytes = good;
        qToLittleEndian(value, bytes.data() + at);
        return bytes;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"name length -1", withShort(nameLength, -1)},
        {"name length 61", withShort(nameLength, 61)},
        {"last trigger length -1", withShort(lastTriggerLength, -1)},
        {"last trigger length 61", withShort(lastTriggerLength, 61)},
        {"name length larger than the rest of the file", withShort(nameLength, 60).left(nameLength + 10)},
        {"ends after a capability byte", good + "D"},
        {"ends inside a string length", good.left(nameLength + 1)},
        {"ends inside the speed", good.left(second + release2::RecordBytes(Machine('D', "Mill")).indexOf(
                                                         QByteArray("\x80\x25", 2)) + 1)},
        {"ends one byte short", good.chopped(1)},
    };
    // Every form of damage gives readable false and no records; earlier records read correctly are
    // never returned.
    for (const Case& c : cases) {
        const Release2Reading reading = ReadRelease2Bytes(c.bytes);
        EXPECT_FALSE(reading.readable) << c.what;
        EXPECT_TRUE(reading.records.empty()) << c.what;
    }
}

// A number Tessel's reader would call damaged makes the file damaged here: converted, it would
// give a configuration Tessel refuses. A deleted machine's numbers do not count.
TEST(Release2Reader, NumbersOutOfRangeAreDamage)
{
    struct Case {
        const char* what;
        void (*spoil)(Release2Record&);
    };
    const Case cases[] = {
        {"port 0", [](Release2Record& r) { r.port = 0; }},
        {"port 10", [](Release2Record& r) { r.port = 10; }},
        {"speed 0", [](Release2Record& r) { r.speed = 0; }},
        {"4 data bits", [](Release2Record& r) { r.dataBits = 4; }},
        {"9 data bits", [](Release2Record& r) { r.dataBits = 9; }},
        {"3 stop bits", [](Release2Record& r) { r.stopBits = 3; }},
        {"parity 3", [](Release2Record& r) { r.parity = 3; }},
        {"handshake -1", [](Release2Record& r) { r.handshake = -1; }},
        {"eob 3", [](Release2Record& r) { r.eob = 3; }},
        {"code 2", [](Release2Record& r) { r.charCode = 2; }},
        {"null filter 2", [](Release2Record& r) { r.downNulls = 2; }},
        {"trailer 7", [](Release2Record& r) { r.punchTrailer = 7; }},
        {"10 feet", [](Release2Record& r) { r.leaderFeet = 10; }},
    };
    for (const Case& c : cases) {
        Release2Record spoilt = Machine('D', "Mill");
        c.spoil(spoilt);
        // Each spoilt number is refused both by NumbersInRange alone and through a whole-file
        // read.
        EXPECT_FALSE(NumbersInRange(spoilt)) << c.what;
        EXPECT_FALSE(ReadRelease2Bytes(FileBytes({release2::Terminal(), spoilt})).readable) << c.what;
        // Marked as deleted, the same spoilt numbers no longer count, and the machine after it is
        // still read.
        spoilt.capability = kDeletedCapability;
        EXPECT_TRUE(ReadRelease2Bytes(FileBytes({release2::Terminal(), spoilt, Machine('D', "Mill")})).readable)
            << c.what << " in a deleted machine";
    }
    // The unspoilt machine is in range, so each failure above comes from its spoilt field alone.
    EXPECT_TRUE(NumbersInRange(Machine('D', "Mill")));
}
