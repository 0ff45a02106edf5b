#pragma once
// The window's serial port component seen as a transfer line.

#include "tessel/transfer/TransferLine.h"

namespace tessel {

class ComPort;

class ComPortLine final : public TransferLine {
public:
    explicit ComPortLine(ComPort& port) : port_(port) {}

    bool IsOpen() const override;
    int OutBuffUsed() const override;
    int OutSize() const override;
    bool PutBlock(const char* data, int length) override;
    bool PutString(const QByteArray& text) override;
    void FlushOutBuffer() override;
    bool WaitOutBuffEmpty(std::chrono::microseconds maxWait) override;
    bool CharReady() const override;
    int InBuffUsed() const override;
    bool PeekChar(int offset, char& c) const override;
    bool GetChar(char& c) override;
    void FlushInBuffer() override;
    void SetDropInput(bool drop) override;
    LineTrigger AddDataTrigger(const QByteArray& text, bool ignoreCase) override;
    void RemoveTrigger(LineTrigger handle) override;
    void WatchReceived(ReceivedBytes watch) override;
    LineSoftwareFlow SoftwareFlow() const override;
    void SetSoftwareFlow(LineSoftwareFlow flow) override;
    bool UsesRts() const override;
    void RaiseRts() override;
    bool Cts() const override;
    std::chrono::microseconds CharTime() const override;

private:
    ComPort& port_;
};

} // namespace tessel
