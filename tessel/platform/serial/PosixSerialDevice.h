#pragma once
// A serial line on a POSIX terminal device (termios), opened raw and exclusively.

#include "tessel/platform/serial/SerialDevice.h"

#include <atomic>
#include <termios.h>

namespace tessel {

class PosixSerialDevice : public SerialDevice {
public:
    ~PosixSerialDevice() override;

    PortOpenError Open(const QString& path, const LineSettings& settings, QString& reason) override;
    bool Apply(const LineSettings& settings) override;
    void Close() override;
    unsigned Wait(int wakeFd, bool wantRead, int64_t timeoutNs) override;
    int Read(char* buffer, int maxLength) override;
    int Write(const char* data, int length) override;
    int PendingOutput() override;
    void DiscardOutput() override;
    void DiscardInput() override;
    unsigned ModemStatus() override;
    bool ReportsModemLines() override { return !noModemLines_; }
    void SetRTS(bool on) override;
    void SetDTR(bool on) override;
    bool ReadLineErrors(LineErrorCounts& counts) override;
    std::optional<PortHolder> Holder() const override { return holder_; }

private:
    // Composes the terminal settings for the record and applies them; 0 or an errno.
    int ApplyTo(int fd, const LineSettings& settings) const;

    int fd_ = -1;
    termios original_{};
    // A pseudo-terminal or a three-wire adapter has no modem lines; DNC cables then
    // loop RTS to CTS and DTR to DSR/DCD, so the lines read as on. Some pseudo-terminals
    // answer the question all the same, with nothing behind it: they count as without.
    std::atomic<bool> noModemLines_{false};
    std::optional<PortHolder> holder_;   // who held the line when the last Open was refused
};

// Sets a speed that has no Bxxx constant (14400, 250000 ...). Returns 0 or an errno.
int SetArbitrarySpeed(int fd, int baud);

} // namespace tessel
