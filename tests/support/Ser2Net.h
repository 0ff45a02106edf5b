#pragma once
// The real ser2net (Debian's package) in front of a pseudo-terminal, started by the test on
// 127.0.0.1 with a configuration of its own and a free port: a serial server as a plant has
// them, the simulated machine behind it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tessel::test {

class Ser2Net {
public:
    enum class Mode { RawTcp, Rfc2217 };

    Ser2Net() = default;
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;
    ~Ser2Net();

    // Serves `device` with ser2net's serial options for it ("9600n81,local,XONXOFF": what a raw
    // TCP server is set to; with RFC 2217 the client sets the line). True once it listens.
    bool Start(Mode mode, const QString& device, const QString& serialOptions, QString& error);
    // "tcp://127.0.0.1:<port>" or "rfc2217://127.0.0.1:<port>", as the port map names it.
    QString Address() const;
    int Port() const { return port_; }
    // True once the server has `device` open: it opens its line only when a client connects,
    // and what the machine sends before that never reaches the client.
    bool HasOpen(const QString& device) const;
    // The server loses its power: its connections end without a word.
    void Kill();
    void Stop();

private:
    bool Listening() const;

    QTemporaryDir dir_;
    QProcess process_;
    Mode mode_ = Mode::RawTcp;
    int port_ = 0;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeLoopbackPort();

} // namespace tessel::test
