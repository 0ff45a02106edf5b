#pragma once
// Where the service listens: "ADDR:PORT" as given on the command line ("127.0.0.1:8640",
// "0.0.0.0:8640", "[::1]:8640"). A port of 0 lets the system choose (the tests' way).

#include <QHostAddress>
#include <QString>
#include <optional>

namespace tessel {

constexpr quint16 kDefaultListenPort = 8640;

struct ListenAddress {
    QHostAddress address;
    quint16 port = kDefaultListenPort;
    // Only this computer can reach a loopback address: no token is asked there.
    bool Loopback() const { return address.isLoopback(); }
};

// Empty when `text` is no address and port.
std::optional<ListenAddress> ParseListenAddress(const QString& text);

} // namespace tessel
