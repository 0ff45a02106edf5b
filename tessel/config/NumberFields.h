#pragma once
// The numeric settings of a machine, their allowed ranges and the replacement taken
// when a file holds a value outside them. Shared by the text and binary readers.

#include "tessel/config/MachineConfig.h"

#include <cstdint>

namespace tessel {

enum class NumberField {
    Port, Speed, DataBits, StopBits, Parity, Handshake, Protocol, Eob, CharCode,
    DownNulls, DownSpaces, DownComments, UpNulls, UpSpaces, UpComments,
    PunchLeader, PunchTrailer, LeaderFeet, BlockDelay,
};
constexpr int kNumberFieldCount = 19;

int32_t NumberOf(const MachineConfig& m, NumberField field);
// Stores `value`, or the new-machine default when it is out of range; false then.
// A port number out of range is kept as it is (0 when it does not fit the field), still
// false: opening refuses it rather than pick some other machine's port.
[[nodiscard]] bool StoreNumber(MachineConfig& m, NumberField field, int32_t value);
// Replaces every out-of-range number (the port as StoreNumber keeps it); false when any was
// out of range.
[[nodiscard]] bool RepairNumbers(MachineConfig& m);

} // namespace tessel
