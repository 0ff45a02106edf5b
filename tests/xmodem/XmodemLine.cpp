#include "XmodemLine.h"

#include <QElapsedTimer>

namespace tessel::test {

XmodemLine::XmodemLine(ProtocolKind type, bool manualTicks, int baud)
{
    EnsureApplication();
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
    PumpEvents(0);
    port.SetOpen(false);
}

bool XmodemLine::WaitFinish(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!finishCode && clock.elapsed() < timeoutMs)
        PumpEvents(2);
    return finishCode.has_value();
}

} // namespace tessel::test
