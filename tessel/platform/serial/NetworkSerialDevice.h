#pragma once
// A serial line on a serial server across the network: raw TCP (the server's line is set on
// the server) or RFC 2217 (Telnet COM port option: speed, frame and flow control are set from
// here when the port opens, and the server's confirmation is checked).
//
// Plain POSIX sockets, polled like the terminal device: the dispatch thread blocks in one
// ppoll on the line and its wake-up, and a Qt socket would need an event loop of its own on
// that thread. Whatever the machine sends passes through; Xon/Xoff with RFC 2217 is done by
// the server's UART, since what was handed to TCP cannot be called back.

#include "tessel/platform/serial/ComPortOption.h"
#include "tessel/platform/serial/NetworkAddress.h"
#include "tessel/platform/serial/SerialDevice.h"
#include "tessel/platform/serial/TcpConnect.h"
#include "tessel/platform/serial/TelnetCodec.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace tessel {

class NetworkSerialDevice : public SerialDevice {
public:
    // `answerTime`: how long the server may take to accept, and then to confirm the line.
    explicit NetworkSerialDevice(std::chrono::milliseconds answerTime = kNetworkConnectTime);
    ~NetworkSerialDevice() override;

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
    bool ReportsModemLines() override { return modemKnown_; }
    void SetRTS(bool on) override;
    void SetDTR(bool on) override;
    bool ReadLineErrors(LineErrorCounts& counts) override;
    bool FarEndHoldsOutput() override;

private:
    bool Telnet() const { return address_.mode == NetworkAddress::Mode::Rfc2217; }
    // Puts wire bytes behind what waits and sends what the socket takes. Any thread.
    void Send(const QByteArray& wire);
    // Sends what waits; false when the connection is gone. sendMutex_ held.
    bool FlushLocked();
    // Reads what the socket has, decodes it and acts on the Telnet messages; the data goes to
    // `data`. -1 when the connection is gone.
    int Receive(char* data, int maxLength);
    void Handle(const telnet::Event& event);
    // While opening: reads until `done` or the answer time is up (data goes to inbox_).
    bool AwaitServer(const std::function<bool()>& done);
    PortOpenError Fail(PortOpenError row, const QString& text, QString& reason);

    const std::chrono::milliseconds answerTime_;
    NetworkAddress address_;
    int fd_ = -1;
    std::mutex sendMutex_;
    QByteArray unsent_;                 // wire bytes the socket has not taken yet (m)
    // Read side: Open and then the dispatch thread only.
    telnet::Reader reader_;
    telnet::Negotiation negotiation_;
    comport::Confirmed confirmed_;
    QByteArray inbox_;                  // data that came while the line was being set
    std::atomic<unsigned> modem_{0};
    std::atomic<bool> modemKnown_{false};
    std::atomic<bool> suspended_{false};   // the server asked us to stop sending
    std::mutex countsMutex_;
    LineErrorCounts counts_;
};

} // namespace tessel
