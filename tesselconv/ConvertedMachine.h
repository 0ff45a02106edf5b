#pragma once
// One machine in the layout of Tessel's binary configuration file, and how a release-2
// machine becomes one.

#include "tesselconv/Release2File.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace tesselconv {

// Fields in the order the binary configuration file stores them.
struct ConvertedMachine {
    char capability = 0;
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
    int16_t protocol = 0;     // 0 ASCII
    int32_t blockDelay = 0;
    int16_t eob = 0;
    int16_t charCode = 0;
    int16_t downNulls = 0;
    int16_t downSpaces = 0;
    int16_t downComments = 0;
    int16_t upNulls = 0;
    int16_t upSpaces = 0;
    int16_t upComments = 0;
    int16_t punchLeader = 0;
    int16_t punchTrailer = 0;
    int16_t leaderFeet = 0;
    QByteArray downFilterChars;
    QByteArray upFilterChars;
    std::array<QByteArray, 8> triggers;

    bool operator==(const ConvertedMachine&) const = default;
};

// Release 2 had no protocol choice, block delay or upload filters: such a machine talked
// plain ASCII without a pause between blocks and kept what it punched unfiltered.
ConvertedMachine ConvertRecord(const Release2Record& old);

struct ConvertedTable {
    std::vector<ConvertedMachine> machines;  // input order, deleted machines left out
    int skipped = 0;                         // records marked '?'
};

// Every record that is not marked deleted, in input order.
ConvertedTable ConvertRecords(const std::vector<Release2Record>& records);

} // namespace tesselconv
