#pragma once
// A protocol component on a serial port on the slave side of a pseudo-terminal pair, with its
// events recorded. The master side is the machine: lrzsz.

#include "tests/support/PtyLine.h"
#include "XmodemBytes.h"
#include "XmodemRecord.h"

#include "tessel/platform/serial/ComPort.h"
#include "tessel/protocol/ProtocolComponent.h"
#include "tessel/protocol/XmodemEngine.h"


namespace tessel::test {

class XmodemLine : public XmodemRecord {
public:
    // manualTicks: timeouts run only when the test advances the port's clock.
    explicit XmodemLine(ProtocolKind type, bool manualTicks, int baud = 921600);
    ~XmodemLine();

    bool Ok() const { return opened; }

    PtyLine pty;
    ComPort port;
    ProtocolComponent protocol;

    void StartTransmit(const QString& path) { XmodemRecord::StartTransmit(protocol, path); }
    void StartReceive(const QString& path) { XmodemRecord::StartReceive(protocol, path); }
    bool WaitFinish(int timeoutMs);

private:
    bool opened = false;
};

} // namespace tessel::test
