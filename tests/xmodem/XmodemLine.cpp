#include "XmodemLine.h"

#include <QElapsedTimer>
#include <QFile>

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
    protocol.SetHandshakeRetry(120);
    protocol.SetHandshakeWait(182);
    protocol.SetTransmitTimeout(16777215);
    protocol.SetStatusInterval(36);
    protocol.SetXYmodemBlockWait(1092);
    protocol.SetOverhead(20);
    if (protocol.SetProtocolType(type) != ProtocolError::ecOK)
        return;
    protocol.OnProtocolFinish = [this](int code) { finishCode = code; };
    protocol.OnProtocolError = [this](int code) { errorCodes.push_back(code); };
    protocol.OnProtocolLog = [this](uint16_t log) { logCodes.push_back(log); };
    opened = true;
}

XmodemLine::~XmodemLine()
{
    if (protocol.InProgress())
        protocol.CancelProtocol();
    PumpEvents(0);
    port.SetOpen(false);
}

QString XmodemLine::WriteFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(Path(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

QByteArray XmodemLine::ReadFile(const QString& name) const
{
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void XmodemLine::StartTransmit(const QString& path)
{
    finishCode.reset();
    protocol.SetFileMask(path);
    protocol.StartTransmit();
}

void XmodemLine::StartReceive(const QString& path)
{
    finishCode.reset();
    protocol.SetFileName(path);
    protocol.StartReceive();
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
