#pragma once
// Everything that shapes one opening of a port, as one record.
//
// The component caches its settings while closed; opening composes them into a PortSettings
// (ComposePortSettings), and that record is applied in one place. A setter that may be used
// while the port is open (flow control) changes its field of the record in force and applies
// the record again. What the dispatch thread derives from the record for pacing the output
// (LinePace) is fixed for the opening: no setter changes the speed or the character frame.

#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/SerialDevice.h"

#include <QString>
#include <cstdint>

namespace tessel {

struct PortSettings {
    LineSettings line;          // what the driver is told (speed, frame, RTS/CTS)
    unsigned hwFlow = 0;        // HWFlowOption bits
    SWFlowOptions swFlow = SWFlowOptions::swfNone;
    int inSize = 4096;
    int outSize = 4096;
    int bufferFull = 3072;      // input level that holds the machine back
    int bufferResume = 1024;    // input level that lets it go on

    bool HonoursXoff() const { return swFlow == SWFlowOptions::swfTransmit || swFlow == SWFlowOptions::swfBoth; }
    bool SendsXoff() const { return swFlow == SWFlowOptions::swfReceive || swFlow == SWFlowOptions::swfBoth; }
};

// RTS/CTS is left to the driver, where adapters implement it in hardware; it needs both bits.
bool DriverHandlesRtsCts(unsigned hwFlow);

// What the line takes: a positive speed, 5 to 8 data bits, 1 or 2 stop bits, parity 0 none,
// 1 odd or 2 even.
constexpr int kMinDataBits = 5, kMaxDataBits = 8;
constexpr int kMinStopBits = 1, kMaxStopBits = 2;
constexpr int kMaxParity = 2;

// The first of speed, data bits, stop bits and parity that the line cannot take, named with
// its value and what it may be ("data bits 0, not 5 to 8"); empty when all four are usable.
// The port refuses to open on such a setting rather than change it: a line quietly put on
// 5 data bits garbles every character the machine receives.
QString RefusedLineSetting(int baud, int dataBits, int stopBits, int parity);

// The record for an opening, from the component's cached settings, which the caller has
// checked with RefusedLineSetting: the line's values are taken as they are, buffers get a
// usable minimum, and a flow level of 0 means three quarters (BufferFull) or one quarter
// (BufferResume) of the input buffer.
PortSettings ComposePortSettings(const ComPort& cached, SWFlowOptions swFlow);

// How far ahead of the line output is handed to the driver, in characters. The thread refills
// when no more than `low` is left and tops up to `high`.
struct OutputLead {
    int low = 0;
    int high = 0;
};

// How the dispatch thread paces output on a line with these settings.
struct LinePace {
    int64_t charNs = 1000000;   // time one character takes on the line
    OutputLead lead;            // without Xoff to honour
    OutputLead xoffLead;        // while a received Xoff must stop the line within a few chars
};

LinePace PaceFor(const LineSettings& line);

} // namespace tessel
