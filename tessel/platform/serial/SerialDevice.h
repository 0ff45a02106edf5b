#pragma once
// The device under a ComPort: a POSIX terminal on the machine, a scripted double in tests.
//
// The dispatch thread is the only caller of Wait, Read, Write, PendingOutput and the
// Discard calls while the port is open. ModemStatus, SetRTS, SetDTR and Apply may also be
// called from the owner thread, so implementations make those thread-safe. The port never
// holds a lock of its own while it calls the device.

#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/LineErrorCounts.h"
#include "tessel/platform/serial/PortHolder.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace tessel {

struct LineSettings {
    int baud = 19200;
    int dataBits = 8;
    int stopBits = 1;
    int parity = 0;             // 0 none, 1 odd, 2 even
    bool hardwareFlow = false;  // RTS/CTS handled by the driver
    // The machine's Xoff is to stop the line at its far end as well: a serial server's own
    // UART does it, since what was handed to the network cannot be called back. A device on
    // this computer leaves Xon/Xoff to the port.
    bool xonXoff = false;

    bool operator==(const LineSettings&) const = default;
};

class SerialDevice {
public:
    enum WaitResult : unsigned { Readable = 0x01, Hangup = 0x02 };

    virtual ~SerialDevice() = default;

    // Opens the device raw with these settings, exclusively. On failure the device stays
    // closed, the row of the failure is returned and reason holds the system's text.
    virtual PortOpenError Open(const QString& path, const LineSettings& settings, QString& reason) = 0;
    // After an Open refused with InUse: the program that holds the line, when the system says.
    virtual std::optional<PortHolder> Holder() const { return std::nullopt; }
    // Applies the whole line record again to the open device (a flow setting changed while
    // open). false when the driver refused it; the line then keeps what it had.
    virtual bool Apply(const LineSettings& settings) = 0;
    // Drops pending output, restores the settings found at open and closes. Never blocks.
    virtual void Close() = 0;

    // Waits until the device has input (only when wantRead), hangs up, wakeFd becomes
    // readable or timeoutNs passes (negative: no limit). Returns WaitResult bits.
    virtual unsigned Wait(int wakeFd, bool wantRead, int64_t timeoutNs) = 0;
    // Bytes read (0: none waiting), or -1 when the line is gone.
    virtual int Read(char* buffer, int maxLength) = 0;
    // Bytes taken by the driver (0: its queue is full), or -1 when the line is gone.
    virtual int Write(const char* data, int length) = 0;
    // Bytes the driver still holds for sending; 0 when it cannot tell.
    virtual int PendingOutput() = 0;
    virtual void DiscardOutput() = 0;
    virtual void DiscardInput() = 0;

    virtual unsigned ModemStatus() = 0;    // ModemLine bits
    // false when the open device cannot report its modem lines (a pseudo-terminal, a driver
    // that refuses the question); ModemStatus then gives stand-in values.
    virtual bool ReportsModemLines() { return true; }
    virtual void SetRTS(bool on) = 0;
    virtual void SetDTR(bool on) = 0;
    // The totals as the driver counts them since the device opened; false when the driver
    // keeps no counts (pseudo-terminals).
    virtual bool ReadLineErrors(LineErrorCounts& counts) = 0;
    // True while the far end of the line does not take what was handed to it (a serial server
    // whose buffer does not drain because the machine said Xoff). Any thread.
    virtual bool FarEndHoldsOutput() { return false; }
};

} // namespace tessel
