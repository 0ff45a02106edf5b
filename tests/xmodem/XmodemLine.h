#pragma once
// A protocol component on a serial port on the slave side of a pseudo-terminal pair, with its
// events recorded. The master side is the machine: a scripted peer or lrzsz.

#include "PtyLine.h"

#include "tessel/platform/serial/ComPort.h"
#include "tessel/protocol/ProtocolComponent.h"
#include "tessel/protocol/XmodemEngine.h"

#include <QTemporaryDir>
#include <optional>
#include <vector>

namespace tessel::test {

class XmodemLine {
public:
    // manualTicks: timeouts run only when the test advances the port's clock.
    explicit XmodemLine(ProtocolKind type, bool manualTicks, int baud = 921600);
    ~XmodemLine();

    bool Ok() const { return opened; }

    PtyLine pty;
    ComPort port;
    ProtocolComponent protocol;
    QTemporaryDir dir;

    std::optional<int> finishCode;
    std::vector<int> errorCodes;
    std::vector<uint16_t> logCodes;

    QString Path(const QString& name) const { return dir.filePath(name); }
    // Writes a file of the given bytes into the work folder and returns its path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& name) const;

    void StartTransmit(const QString& path);
    void StartReceive(const QString& path);
    bool WaitFinish(int timeoutMs);

    XmodemEngine& Engine() const { return *static_cast<XmodemEngine*>(protocol.Engine()); }
    // Waits (pumping events) until the engine reaches state.
    bool WaitState(XmodemState state, int timeoutMs = 5000);
    // Advances the port's clock and gives the dispatch thread time to act on it.
    void Ticks(int n);

private:
    bool opened = false;
};

// Deterministic file contents: every size gets different, non-repeating bytes, 0x00-0xFF.
QByteArray TestBytes(int size, int seed = 1);
// The file as an XMODEM receiver keeps it: whole 128-byte blocks, the last one filled with 0x1A.
QByteArray PaddedTo128(const QByteArray& data);

// One block as a scripted sender puts it on the line.
QByteArray MakeBlock(int number, const QByteArray& data, bool crc);

} // namespace tessel::test
