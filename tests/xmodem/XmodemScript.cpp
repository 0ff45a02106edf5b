#include "XmodemScript.h"

#include <QCoreApplication>
#include <QFile>

namespace tessel::test {

namespace {

// The component posts its finish event; posted events need an application object.
void EnsureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "xmodem_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace

XmodemScript::XmodemScript(ProtocolKind type)
{
    EnsureCoreApplication();
    if (!dir.isValid())
        return;
    machine.SetBufferSizes(8192, 8192);
    protocol.SetLine(&machine);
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
    ready = true;
}

XmodemScript::~XmodemScript()
{
    if (protocol.InProgress())
        protocol.CancelProtocol();
    QCoreApplication::processEvents();
}

QString XmodemScript::WriteFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(Path(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

QByteArray XmodemScript::ReadFile(const QString& name) const
{
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void XmodemScript::StartTransmit(const QString& path)
{
    finishCode.reset();
    protocol.SetFileMask(path);
    protocol.StartTransmit();
}

void XmodemScript::StartReceive(const QString& path)
{
    finishCode.reset();
    protocol.SetFileName(path);
    protocol.StartReceive();
}

bool XmodemScript::Finished()
{
    machine.Settle();
    QCoreApplication::processEvents();
    return finishCode.has_value();
}

bool XmodemScript::InState(XmodemTransmitState state)
{
    machine.Settle();
    return Engine().TransmitState() == state;
}

bool XmodemScript::InState(XmodemReceiveState state)
{
    machine.Settle();
    return Engine().ReceiveState() == state;
}

} // namespace tessel::test
