#include "XmodemLine.h"

#include "tests/support/TestLine.h"

#include <QElapsedTimer>

namespace tessel::test {

XmodemLine::XmodemLine(ProtocolKind type, bool manualTicks, int baud)
{
    EnsureCoreApp();
    if (!pty.Ok() || !dir.isValid())
        return;
    port.DeviceOverride = pty.SlavePath();
    port.Baud = baud;
    port.InSize = 8192;
    port.OutSize = 8192;
    if (!port.SetOpen(true))
        return;
    port.SetManualTicks(manualTicks);
    protocol.SetComPort(&port);
    if (!Prepare(protocol, type))
        return;
    opened = true;
}

XmodemLine::~XmodemLine()
{
    if (protocol.InProgress())
        protocol.CancelProtocol();
    PumpFor(0);
    port.SetOpen(false);
}

bool XmodemLine::WaitFinish(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!finishCode && clock.elapsed() < timeoutMs)
        PumpFor(2);
    return finishCode.has_value();
}

} // namespace tessel::test
