#pragma once
// The Telnet COM port option (RFC 2217): the messages that set a serial server's line, and
// what its answers and notifications mean. Pure functions over subnegotiation payloads.

#include "tessel/platform/serial/SerialDevice.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace tessel::comport {

// Commands from the client; the server answers each with the same code plus 100.
enum : uint8_t {
    Signature = 0, SetBaudRate = 1, SetDataSize = 2, SetParity = 3, SetStopSize = 4, SetControl = 5,
    NotifyLineState = 6, NotifyModemState = 7, FlowControlSuspend = 8, FlowControlResume = 9,
    SetLineStateMask = 10, SetModemStateMask = 11, PurgeData = 12,
};
constexpr uint8_t kServerOffset = 100;

// SET-CONTROL values.
enum : uint8_t {
    FlowNone = 1, FlowXonXoff = 2, FlowHardware = 3,
    DtrOn = 8, DtrOff = 9, RtsOn = 11, RtsOff = 12,
};
// SET-PARITY values; SET-STOPSIZE takes 1 and 2 as they are.
enum : uint8_t { ParityNone = 1, ParityOdd = 2, ParityEven = 3 };
// PURGE-DATA values: what the server received from the machine, what it has yet to send it.
enum : uint8_t { PurgeReceived = 1, PurgeToSend = 2 };

// NOTIFY-LINESTATE bits.
enum : uint8_t { LineOverrun = 0x02, LineParity = 0x04, LineFraming = 0x08, LineBreak = 0x10 };
// NOTIFY-MODEMSTATE keeps the lines' states in the high nibble, as ModemLine does.
constexpr uint8_t kModemLinesMask = 0xF0;

// The flow control the server is to do itself: RTS/CTS, else Xon/Xoff, else none.
uint8_t FlowFor(const LineSettings& settings);
QString FlowName(uint8_t flow);

// IAC SB COM-PORT-OPTION ... IAC SE messages.
QByteArray Message(uint8_t command, const QByteArray& value);
QByteArray Message(uint8_t command, uint8_t value);
// Speed, data bits, parity, stop bits and flow control, in the order the RFC recommends.
QByteArray LineMessages(const LineSettings& settings);

// One message from the server: its command without the 100, and its value (the speed as a
// number, any other as its one byte). Empty when the payload is none of the server's.
struct Reply {
    uint8_t command = 0;
    uint32_t value = 0;
};
std::optional<Reply> ParseReply(const QByteArray& payload);

// What the server confirmed of the line; each field is set once its answer came.
struct Confirmed {
    std::optional<uint32_t> baud;
    std::optional<uint8_t> dataBits;
    std::optional<uint8_t> parity;
    std::optional<uint8_t> stopBits;
    std::optional<uint8_t> flow;

    // Takes in an answer to a setting; false for any other message.
    bool Take(const Reply& reply);
    bool Complete() const { return baud && dataBits && parity && stopBits && flow; }
};

// Empty when the server set the line as asked; else which setting it did not take, and what
// it answered ("Xon/Xoff flow control: the server answered none").
QString Mismatch(const LineSettings& asked, const Confirmed& confirmed);

} // namespace tessel::comport
