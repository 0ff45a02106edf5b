#pragma once
// What a serial line tells the code that drives it: trigger handles, the messages a step
// function receives, and what a status trigger watches. Shared by the port and the lines the
// protocol engines run on.

#include <cstdint>

namespace tessel {

using TriggerHandle = uint32_t;   // 0: no trigger

// Messages a step function receives. The handle argument is the trigger that fired
// (0 for data available and for cancel).
namespace PortMessage {
enum : unsigned {
    TriggerAvail = 32257,   // received characters are waiting
    TriggerData = 32258,
    TriggerTimer = 32259,
    TriggerStatus = 32260,
    TriggerLineError = 32261,
    ProtocolCancel = 32276, // sent by the protocol component, never by the port
    ProtocolEndOfData = 32277, // the same: end a receive as the end-of-file time would
};
}

// Status trigger kinds for AddStatusTrigger / SetStatusTrigger. OutputSent fires once the output
// buffer is empty and the line has had the time to send everything handed to the driver: the
// last character is off the wire (its level is not used).
enum class StatusTriggerKind { OutBuffFree, OutBuffUsed, ModemChange, OutputSent };

// Modem-line bits for a ModemChange status trigger.
namespace ModemLine {
enum : unsigned { CTS = 0x10, DSR = 0x20, RI = 0x40, DCD = 0x80 };
}

} // namespace tessel
