#include "XmodemRecord.h"

#include <QFile>

namespace tessel::test {

QString XmodemRecord::WriteFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(Path(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

QByteArray XmodemRecord::ReadFile(const QString& name) const
{
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

bool XmodemRecord::Prepare(ProtocolComponent& protocol, ProtocolKind type)
{
    protocol.SetHandshakeRetry(120);
    protocol.SetHandshakeWait(182);
    protocol.SetTransmitTimeout(16777215);
    protocol.SetStatusInterval(36);
    protocol.SetXYmodemBlockWait(1092);
    protocol.SetOverhead(20);
    if (protocol.SetProtocolType(type) != ProtocolError::ecOK)
        return false;
    protocol.OnProtocolFinish = [this](int code) { finishCode = code; };
    protocol.OnProtocolError = [this](int code) { errorCodes.push_back(code); };
    protocol.OnProtocolLog = [this](uint16_t log) { logCodes.push_back(log); };
    return true;
}

void XmodemRecord::StartTransmit(ProtocolComponent& protocol, const QString& path)
{
    finishCode.reset();
    protocol.SetFileMask(path);
    protocol.StartTransmit();
}

void XmodemRecord::StartReceive(ProtocolComponent& protocol, const QString& path)
{
    finishCode.reset();
    protocol.SetFileName(path);
    protocol.StartReceive();
}

} // namespace tessel::test
