#pragma once
// The configuration file of release 2 (usually zencomm.cfg): one leading byte that means
// nothing to us, then machine records of little-endian numbers and length-prefixed strings
// up to the end of the file. Release 2 knew no protocols, block delays or upload filters.

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace tesselconv {

// One machine as release 2 stored it, in its field order.
struct Release2Record {
    char capability = 0;          // D, U, B, X, T; '?' marks a deleted machine
    QByteArray name;
    QByteArray uploadExt;
    QByteArray downloadExt;
    QByteArray uploadDir;
    QByteArray downloadDir;
    int16_t port = 0;
    int32_t speed = 0;
    int16_t dataBits = 0;
    int16_t stopBits = 0;
    int16_t parity = 0;
    int16_t handshake = 0;
    int16_t eob = 0;
    int16_t charCode = 0;
    int16_t downNulls = 0;
    int16_t downSpaces = 0;
    int16_t downComments = 0;
    int16_t punchLeader = 0;
    int16_t punchTrailer = 0;
    int16_t leaderFeet = 0;
    QByteArray downFilterChars;
    std::array<QByteArray, 8> triggers;

    bool operator==(const Release2Record&) const = default;
};

// Release 2 kept its machines in a table of this many entries.
constexpr int kMaxRelease2Records = 25;
// Strings of both formats hold at most this many bytes.
constexpr int kMaxStringLength = 60;
// The largest release-2 file: the leading byte and 25 records of the capability, 14 strings
// at their longest, the port, the speed and 12 numbers.
constexpr qint64 kMaxRecordBytes = 1 + 14 * (2 + kMaxStringLength) + 2 + 4 + 12 * 2;
constexpr qint64 kMaxRelease2FileBytes = 1 + kMaxRelease2Records * kMaxRecordBytes;

// The capability of a record release 2 kept for a deleted machine.
inline constexpr char kDeletedCapability = '?';

// Every number within the range Tessel's configuration reader takes: port 1-9, speed above 0,
// 5-8 data bits, 1-2 stop bits, parity 0-2, handshake 0-3, end of block 0-2, code 0-1,
// the filter and punch flags 0 or 1, leader feet 0-9.
bool NumbersInRange(const Release2Record& record);

struct Release2Reading {
    // False when the file is damaged: a string length outside 0-60, a file that ends
    // inside a record, more records than release 2 could hold, or a machine's number out of
    // range. Records are then empty.
    bool readable = true;
    std::vector<Release2Record> records;  // in file order
};

// Takes the whole file apart. An empty file, or one holding the leading byte alone,
// is readable and holds no record.
Release2Reading ReadRelease2Bytes(const QByteArray& bytes);

} // namespace tesselconv
