#include "tessel/config/NumberFields.h"
#include "tessel/config/ConfigFile.h"

#include <limits>

namespace tessel {

namespace {

constexpr int kMinPort = 1, kMaxPort = 9;
constexpr int kMinDataBits = 5, kMaxDataBits = 8;
constexpr int kMinStopBits = 1, kMaxStopBits = 2;
constexpr int kMaxParity = 2;
constexpr int kMaxHandshake = 3;
constexpr int kMaxProtocol = 3;
constexpr int kMaxEob = 2;
constexpr int kMaxCharCode = 1;
constexpr int kMaxFlag = 1;
constexpr int kMaxLeaderFeet = 9;
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

struct Range { int32_t low; int32_t high; };

Range RangeOf(NumberField field)
{
    switch (field) {
    case NumberField::Port: return {kMinPort, kMaxPort};
    case NumberField::Speed: return {1, kNoLimit};
    case NumberField::DataBits: return {kMinDataBits, kMaxDataBits};
    case NumberField::StopBits: return {kMinStopBits, kMaxStopBits};
    case NumberField::Parity: return {0, kMaxParity};
    case NumberField::Handshake: return {0, kMaxHandshake};
    case NumberField::Protocol: return {0, kMaxProtocol};
    case NumberField::Eob: return {0, kMaxEob};
    case NumberField::CharCode: return {0, kMaxCharCode};
    case NumberField::LeaderFeet: return {0, kMaxLeaderFeet};
    case NumberField::BlockDelay: return {0, kNoLimit};
    case NumberField::DownNulls:
    case NumberField::DownSpaces:
    case NumberField::DownComments:
    case NumberField::UpNulls:
    case NumberField::UpSpaces:
    case NumberField::UpComments:
    case NumberField::PunchLeader:
    case NumberField::PunchTrailer: return {0, kMaxFlag};
    }
    return {0, 0};
}

// The field itself; the two 32-bit fields are handled by the callers.
int16_t* ShortField(MachineConfig& m, NumberField field)
{
    switch (field) {
    case NumberField::Port: return &m.port;
    case NumberField::DataBits: return &m.dataBits;
    case NumberField::StopBits: return &m.stopBits;
    case NumberField::Parity: return &m.parity;
    case NumberField::Handshake: return &m.handshake;
    case NumberField::Protocol: return &m.protocol;
    case NumberField::Eob: return &m.eob;
    case NumberField::CharCode: return &m.charCode;
    case NumberField::DownNulls: return &m.downNulls;
    case NumberField::DownSpaces: return &m.downSpaces;
    case NumberField::DownComments: return &m.downComments;
    case NumberField::UpNulls: return &m.upNulls;
    case NumberField::UpSpaces: return &m.upSpaces;
    case NumberField::UpComments: return &m.upComments;
    case NumberField::PunchLeader: return &m.punchLeader;
    case NumberField::PunchTrailer: return &m.punchTrailer;
    case NumberField::LeaderFeet: return &m.leaderFeet;
    case NumberField::Speed:
    case NumberField::BlockDelay: return nullptr;
    }
    return nullptr;
}

void Put(MachineConfig& m, NumberField field, int32_t value)
{
    if (field == NumberField::Speed)
        m.speed = value;
    else if (field == NumberField::BlockDelay)
        m.blockDelay = value;
    else
        *ShortField(m, field) = static_cast<int16_t>(value);
}

} // namespace

int32_t NumberOf(const MachineConfig& m, NumberField field)
{
    if (field == NumberField::Speed)
        return m.speed;
    if (field == NumberField::BlockDelay)
        return m.blockDelay;
    return *ShortField(const_cast<MachineConfig&>(m), field);
}

bool StoreNumber(MachineConfig& m, NumberField field, int32_t value)
{
    const Range range = RangeOf(field);
    if (value >= range.low && value <= range.high) {
        Put(m, field, value);
        return true;
    }
    if (field == NumberField::Port) {
        // A default port would send the program to whatever machine hangs on it: the number
        // stays, and opening refuses it. One that does not fit the field becomes 0, never a
        // port that exists by accident of its low bits.
        const bool fits = value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
        Put(m, field, fits ? value : 0);
        return false;
    }
    static const MachineConfig defaults = NewMachineConfig();
    Put(m, field, NumberOf(defaults, field));
    return false;
}

bool RepairNumbers(MachineConfig& m)
{
    bool intact = true;
    for (int i = 0; i < kNumberFieldCount; ++i) {
        const auto field = static_cast<NumberField>(i);
        intact = StoreNumber(m, field, NumberOf(m, field)) && intact;
    }
    return intact;
}

} // namespace tessel
