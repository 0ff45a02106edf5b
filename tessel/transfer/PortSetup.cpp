#include "tessel/transfer/PortSetup.h"

#include "tessel/platform/serial/NetworkAddress.h"
#include "tessel/platform/serial/OpenErrors.h"
#include "tessel/platform/serial/PortMap.h"

#include <QFileInfo>

namespace tessel {

void ApplyPortDesignSettings(ComPort& port)
{
    port.InSize = kPortInSize;
    port.BufferFull = kPortBufferFull;
    port.BufferResume = kPortBufferResume;
}

void ApplyHandshake(ComPort& port, FlowControl handshake)
{
    switch (handshake) {
    case FlowControl::None:
        port.SetHWFlowOptions(0);
        port.SetSWFlowOptions(SWFlowOptions::swfNone);
        break;
    case FlowControl::XonXoff:
        port.SetHWFlowOptions(0);
        port.SetSWFlowOptions(SWFlowOptions::swfBoth);
        break;
    case FlowControl::Hardware:
        port.SetHWFlowOptions(HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS);
        port.SetSWFlowOptions(SWFlowOptions::swfNone);
        break;
    case FlowControl::Both:
        port.SetHWFlowOptions(HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS);
        port.SetSWFlowOptions(SWFlowOptions::swfBoth);
        break;
    }
}

int OutSizeFor(TransferProtocol protocol, SWFlowOptions swFlow)
{
    return (protocol != TransferProtocol::Ascii || swFlow == SWFlowOptions::swfBoth) ? kOutSizeLarge : kOutSizeSmall;
}

QString PortOpenOutcome::StatusText(const QString& messageText) const
{
    if (message.number == msg::PortHeldByService.number) {
        const QString text = messageText.arg(port, QString::number(holderPid));
        return note.isEmpty() ? text : text + QStringLiteral("; ") + note;
    }
    QString text = messageText;
    if (message.number == msg::UnknownPortError.number && !detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    // On Linux "COM 5" alone does not tell which cable to check.
    if (!ok && !port.isEmpty())
        text += QStringLiteral(": ") + port;
    if (!advice.isEmpty())
        text += QStringLiteral(": ") + advice;
    if (!note.isEmpty())
        text += QStringLiteral("; ") + note;
    return text;
}

QString PortAndDevice(int comNumber, const QString& device)
{
    const QString port = QStringLiteral("COM %1").arg(comNumber);
    return device.isEmpty() ? port : port + QStringLiteral(" (") + device + QLatin1Char(')');
}

// Access to a serial device comes with membership of its group, which takes effect at the
// next login.
static QString AccessAdvice(const QString& devicePath, const QString& accessGroup)
{
    const QString device = devicePath.isEmpty() ? QStringLiteral("the port's device") : devicePath;
    if (accessGroup.isEmpty())
        return QStringLiteral("ask the administrator for read and write access to %1").arg(device);
    return QStringLiteral("join the group %1 that owns %2, then log out and in again")
        .arg(accessGroup, device);
}

PortOpenOutcome OpenFailureOutcome(PortOpenError error, const QString& reason,
                                   const QString& devicePath, const QString& accessGroup)
{
    PortOpenOutcome outcome;
    switch (error) {
    case PortOpenError::None:
        outcome.ok = true;
        outcome.message = msg::PortOpen;
        break;
    case PortOpenError::AlreadyOpen:
        outcome.message = msg::PortAlreadyInUse;
        break;
    case PortOpenError::NoSuchDevice:
    case PortOpenError::NotASerialDevice:
        outcome.message = msg::PortDoesNotExist;
        break;
    case PortOpenError::InUse:
        outcome.message = msg::PortInUseByOther;
        break;
    case PortOpenError::AccessDenied:
        outcome.message = msg::UnknownPortError;
        outcome.detail = reason;
        outcome.advice = AccessAdvice(devicePath, accessGroup);
        break;
    case PortOpenError::Other:
        outcome.message = msg::UnknownPortError;
        outcome.detail = reason;
        break;
    }
    return outcome;
}

PortOpenOutcome InUseOutcome(const std::optional<PortHolder>& holder)
{
    PortOpenOutcome outcome = OpenFailureOutcome(PortOpenError::InUse, QString());
    if (holder && holder->program == kServiceProgram) {
        outcome.message = msg::PortHeldByService;
        outcome.holderPid = holder->pid;
    }
    return outcome;
}

// "tessel.ports ignores line 3: COM10=/dev/ttyUSB0"; empty when it ignores none.
static QString IgnoredLinesNote(const QString& mapPath)
{
    const QStringList ignored = IgnoredPortMapLines(mapPath);
    if (ignored.isEmpty())
        return QString();
    return QStringLiteral("%1 ignores %2").arg(QFileInfo(mapPath).fileName(), ignored.join(QStringLiteral(", ")));
}

PortOpenOutcome OpenPortForMachine(ComPort& port, const MachineConfig& machine)
{
    // Every setting goes to the closed port and takes effect as it opens.
    port.SetOpen(false);
    port.Baud = machine.speed;
    port.ComNumber = machine.port;
    port.DataBits = machine.dataBits;
    port.StopBits = machine.stopBits;
    port.Parity = static_cast<int>(machine.Parity());
    ApplyHandshake(port, machine.Handshake());
    port.OutSize = OutSizeFor(machine.Protocol(), port.GetSWFlowOptions());
    port.SetOpen(true);
    const QString note = port.DeviceOverride.isEmpty() ? IgnoredLinesNote(port.PortMapPath) : QString();
    if (port.Open()) {
        PortOpenOutcome opened = OpenFailureOutcome(PortOpenError::None, QString());
        opened.note = note;
        return opened;
    }
    const PortOpenError error = port.LastOpenError();
    const QString device = port.DevicePath();
    PortOpenOutcome failed = error == PortOpenError::InUse
        ? InUseOutcome(port.OpenHolder())
        : OpenFailureOutcome(error, port.OpenErrorText(), device,
                             error == PortOpenError::AccessDenied ? DeviceAccessGroup(device) : QString());
    QString shown = device;
    if (error == PortOpenError::NotASerialDevice)
        shown += QStringLiteral(": ") + NotASerialDeviceText();
    else if (error == PortOpenError::NoSuchDevice && IsNetworkLine(device))
        shown += QStringLiteral(": ") + port.OpenErrorText();   // refused, not found, no answer
    failed.port = PortAndDevice(machine.port, shown);
    failed.note = note;
    return failed;
}

} // namespace tessel
