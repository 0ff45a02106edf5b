#include "XmodemScript.h"

#include <QCoreApplication>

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
    if (!Prepare(protocol, type))
        return;
    ready = true;
}

XmodemScript::~XmodemScript()
{
    if (protocol.InProgress())
        protocol.CancelProtocol();
    QCoreApplication::processEvents();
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
