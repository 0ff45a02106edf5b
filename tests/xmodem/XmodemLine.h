#pragma once
// A protocol component on a serial port on the slave side of a pseudo-terminal pair, with its
// events recorded. The master side is the machine: lrzsz.

#include "PtyLine.h"
#include "XmodemBytes.h"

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

private:
    bool opened = false;
};

} // namespace tessel::test
