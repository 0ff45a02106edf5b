#pragma once
// Opening the machine's port: the machine's line and flow settings applied to the port
// component in a fixed order, and the status message that tells the operator the outcome.
// The main window's OpenMachinePort restarts its transfer clock, calls OpenPortForMachine
// and shows the message on the status line.

#include "tessel/config/MachineConfig.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/lang/Outcome.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/transfer/PortSetupMessages.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace tessel {

// The programs' names as the system lists their processes (PortHolder::program).
inline constexpr QStringView kWindowProgram = u"tessel";
inline constexpr QStringView kServiceProgram = u"tesseld";

// Settings of the port that stay fixed while the program runs.
constexpr int kPortInSize = 8192;
constexpr int kPortBufferFull = 6192;     // receive flow holds the machine from here
constexpr int kPortBufferResume = 2048;   // and releases it here
constexpr int kOutSizeLarge = 8192;       // XMODEM, or our own Xon/Xoff send loop
constexpr int kOutSizeSmall = 4096;

// InSize, BufferFull and BufferResume as above; called once when the main window is made.
void ApplyPortDesignSettings(ComPort& port);

// A value outside the four kinds leaves the port's options as they are.
void ApplyHandshake(ComPort& port, FlowControl handshake);

// 8192 for an XMODEM protocol or Xon/Xoff (the own send loop); 4096 otherwise.
int OutSizeFor(TransferProtocol protocol, SWFlowOptions swFlow);

// The status line's message; detail is the system's reason, shown after message 205, and
// advice what the operator can do about it (a device the user may not open).
struct [[nodiscard]] PortOpenOutcome : Outcome {
    PortOpenOutcome() { message = msg::UnknownPortError; }
    QString port;             // a failed open names the port and its device: "COM 5 (/dev/ttyS4)"
    QString advice;           // what the operator can do about it (a device the user may not open)
    QString note;             // said after the outcome, failed or not: port map lines ignored
    qint64 holderPid = 0;     // the service's process, for the message that names it

    // The status line text, given the text for `message` (language file's or English):
    // the message, the reason in parentheses, then ": " and the port, then "; " and the note.
    // The service's message has the port and its process inside it.
    QString StatusText(const QString& messageText) const;
    QString StatusText() const { return StatusText(QString::fromLatin1(message.english)); }
};

// Closes the port, applies speed, port number, data bits, stop bits, parity, the flow
// options and the output buffer size from the machine, opens it, and says which message
// applies ("Port open", or the reason it failed with the port and device it tried: a path
// that is no serial line says so, a setting the line cannot take is named). Lines of the
// port map that it ignores are named in the note: one of them may have been meant for
// this port.
PortOpenOutcome OpenPortForMachine(ComPort& port, const MachineConfig& machine);

// The message for a failed open. For a device the user may not open, `devicePath` and the
// group that gives access to it (DeviceAccessGroup; empty: none does) make the advice.
PortOpenOutcome OpenFailureOutcome(PortOpenError error, const QString& reason,
                                   const QString& devicePath = QString(),
                                   const QString& accessGroup = QString());

// The message for a line another program holds: the service's own when the service holds it
// (it serves that machine), 220 for any other holder or one that cannot be told.
PortOpenOutcome InUseOutcome(const std::optional<PortHolder>& holder);

// "COM 5 (/dev/ttyS4)"; without a device "COM 5".
QString PortAndDevice(int comNumber, const QString& device);

} // namespace tessel
