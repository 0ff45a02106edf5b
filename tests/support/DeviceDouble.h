#pragma once
// A serial device double: modem lines, hardware flow and line errors that a
// pseudo-terminal cannot show, driven by the test through a shared state.

#include "tessel/platform/serial/SerialDevice.h"

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace tessel::test {

struct DeviceDoubleState {
    std::mutex mutex;
    QByteArray toPort;        // what the line will deliver to the port
    QByteArray fromPort;      // what the port has sent
    int largestWrite = 0;     // most bytes the port handed over in one write
    bool holdWrites = false;  // a write waits inside the driver until ReleaseWrites
    int writesHeld = 0;       // writes waiting there now
    std::condition_variable writeGate;
    LineErrorCounts counts;
    bool hangup = false;
    LineSettings settings;    // as the last open asked
    QString path;
    PortOpenError openResult = PortOpenError::None;
    QString openReason;
    std::optional<PortHolder> openHolder;   // who holds the line when openResult is InUse
    std::atomic<unsigned> modem{ModemLine::CTS | ModemLine::DSR | ModemLine::DCD};
    std::atomic<bool> modemLinesKnown{true};   // false: a device that cannot report them
    std::atomic<bool> rts{false};
    std::atomic<bool> dtr{false};
    std::atomic<bool> hardwareFlow{false};
    std::atomic<bool> open{false};
    std::atomic<int> pendingOutput{0};   // what the driver says it still holds (TIOCOUTQ)
    std::atomic<int> immediateWaits{0};  // waits the port asked to end at once

    void Feed(const QByteArray& bytes);
    QByteArray TakeSent();
    void SetLine(unsigned line, bool on);
    void AddErrors(uint64_t framing, uint64_t parity, uint64_t overrun, uint64_t breaks);
    // A driver whose write takes its time: the next writes wait until released.
    void HoldWrites();
    void ReleaseWrites();
    int WritesHeld();
};

class DeviceDouble : public SerialDevice {
public:
    explicit DeviceDouble(std::shared_ptr<DeviceDoubleState> state) : s_(std::move(state)) {}

    PortOpenError Open(const QString& path, const LineSettings& settings, QString& reason) override;
    void Close() override;
    unsigned Wait(int wakeFd, bool wantRead, int64_t timeoutNs) override;
    int Read(char* buffer, int maxLength) override;
    int Write(const char* data, int length) override;
    int PendingOutput() override { return s_->pendingOutput; }
    void DiscardOutput() override {}
    void DiscardInput() override;
    unsigned ModemStatus() override { return s_->modem; }
    bool ReportsModemLines() override { return s_->modemLinesKnown; }
    void SetRTS(bool on) override { s_->rts = on; }
    void SetDTR(bool on) override { s_->dtr = on; }
    bool Apply(const LineSettings& settings) override { s_->hardwareFlow = settings.hardwareFlow; return true; }
    bool ReadLineErrors(LineErrorCounts& counts) override;
    std::optional<PortHolder> Holder() const override { return s_->openHolder; }

private:
    std::shared_ptr<DeviceDoubleState> s_;
};

} // namespace tessel::test
