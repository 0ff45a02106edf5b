#pragma once
// A TCP connection to a serial server, made within a bounded time and kept from ever being
// left half open: keepalive probes and a limit on unanswered data end a connection whose
// server or cable went away, and the line is then lost as an unplugged adapter is.

#include "tessel/platform/serial/ComPort.h"

#include <QString>
#include <chrono>

namespace tessel {

// How long a server may take to accept; also the limit on each later wait for its answers.
constexpr std::chrono::milliseconds kNetworkConnectTime{5000};

struct TcpConnection {
    int fd = -1;                          // non-blocking, close-on-exec; -1 on failure
    PortOpenError error = PortOpenError::None;
    QString reason;                       // "connection refused", "no answer within 5 s"
};

// Connects to host:port, trying each address the name has, within `limit` in all. A host
// that cannot be found, refuses, or does not answer is NoSuchDevice: the port is not there.
TcpConnection ConnectTcp(const QString& host, int port, std::chrono::milliseconds limit = kNetworkConnectTime);

// The socket options every network line gets: no delay for small writes (an Xon must go at
// once), keepalive, and a bound on how long sent data may stay unacknowledged.
void SetLineSocketOptions(int fd);

} // namespace tessel
