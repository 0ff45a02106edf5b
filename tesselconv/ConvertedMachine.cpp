#include "tesselconv/ConvertedMachine.h"

namespace tesselconv {

namespace {
}

ConvertedMachine ConvertRecord(const Release2Record& old)
{
    ConvertedMachine m;
    m.capability = old.capability;
    m.name = old.name;
    m.uploadExt = old.uploadExt;
    m.downloadExt = old.downloadExt;
    m.uploadDir = old.uploadDir;
    m.downloadDir = old.downloadDir;
    m.port = old.port;
    m.speed = old.speed;
    m.dataBits = old.dataBits;
    m.stopBits = old.stopBits;
    m.parity = old.parity;
    m.handshake = old.handshake;
    m.protocol = 0;
    m.blockDelay = 0;
    m.eob = old.eob;
    m.charCode = old.charCode;
    m.downNulls = old.downNulls;
    m.downSpaces = old.downSpaces;
    m.downComments = old.downComments;
    m.upNulls = 0;
    m.upSpaces = 0;
    m.upComments = 0;
    m.punchLeader = old.punchLeader;
    m.punchTrailer = old.punchTrailer;
    m.leaderFeet = old.leaderFeet;
    m.downFilterChars = old.downFilterChars;
    m.upFilterChars.clear();
    m.triggers = old.triggers;
    return m;
}

ConvertedTable ConvertRecords(const std::vector<Release2Record>& records)
{
    ConvertedTable table;
    for (const Release2Record& record : records) {
        if (record.capability == kDeletedCapability)
            ++table.skipped;
        else
            table.machines.push_back(ConvertRecord(record));
    }
    return table;
}

} // namespace tesselconv
