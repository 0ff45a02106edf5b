#pragma once
// A network line in the port map: "tcp://HOST:PORT" (a serial server's raw TCP mode, its line
// set on the server) or "rfc2217://HOST:PORT" (Telnet with the COM port option: the line is
// set from here when the port opens). HOST is a name, an IPv4 address or an IPv6 address in
// brackets ("rfc2217://[fe80::1]:4001").

#include <QString>

namespace tessel {

struct NetworkAddress {
    enum class Mode { RawTcp, Rfc2217 };
    Mode mode = Mode::RawTcp;
    QString host;   // without brackets
    int port = 0;

    // "server 10.0.0.7, port 4001", as the settings dialog and the failures name it.
    QString ServerText() const;
    // "server 10.0.0.7, port 4001 (RFC 2217)" or "... (raw TCP)": what the settings show.
    QString LineText() const;
};

// True when the text names a network line by its scheme, whether or not the rest is usable:
// such an entry is never opened as a device path.
bool IsNetworkLine(const QString& device);

// The address, or false with the reason ("no port after the host", "port 0, not 1 to 65535").
bool ParseNetworkAddress(const QString& device, NetworkAddress& address, QString* reason = nullptr);

} // namespace tessel
