// The device behind the chosen COM port, and the Device... button that changes it.

#include "tessel/config/dialogs/MachineSettingsDialog.h"

#include "tessel/config/dialogs/QtSerialDeviceLister.h"
#include "tessel/platform/serial/NetworkAddress.h"
#include "tessel/platform/widgets/Dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace tessel {

namespace {

// The device the map names for the port; empty when the port opens its default one.
QString MappedDevice(const PortMapEdits& map, int comNumber)
{
    return map.Names(comNumber) ? map.Device(comNumber) : QString();
}

} // namespace

void MachineSettingsDialog::cboxPortChange()
{
    ShowPortDevice();
}

void MachineSettingsDialog::ShowPortDevice()
{
    const bool haveMap = !context.portMapPath.isEmpty();
    lblDevice->setVisible(haveMap);
    lblDeviceShared->setVisible(haveMap);
    cmdDevice->setVisible(haveMap);
    const int comNumber = cboxPort->currentIndex() + 1;
    cmdDevice->setEnabled(comNumber >= 1);
    if (!haveMap || comNumber < 1) {
        lblDevice->clear();
        lblDeviceShared->clear();
        return;
    }
    const QString device = MappedDevice(portMap, comNumber);
    // The map is the PC's wiring, not a setting of this machine.
    const QString shared = QStringLiteral("Every machine on COM %1 uses this device.").arg(comNumber);
    NetworkAddress address;
    QString unusable;
    if (device.isEmpty()) {
        lblDevice->setText(DefaultPortDevice(comNumber) + QStringLiteral(" (default)"));
        lblDeviceShared->setText(shared);
    } else if (!IsNetworkLine(device)) {
        lblDevice->setText(device);
        lblDeviceShared->setText(shared);
    } else if (!ParseNetworkAddress(device, address, &unusable)) {
        lblDevice->setText(QStringLiteral("%1 (%2)").arg(device, unusable));
        lblDeviceShared->setText(shared);
    } else {
        // Over raw TCP nothing of the line can be set from here: the server must match the machine.
        lblDevice->setText(address.LineText());
        lblDeviceShared->setText(address.mode == NetworkAddress::Mode::RawTcp
            ? QStringLiteral("Every machine on COM %1 uses this serial server. Set its speed, data bits, parity, "
                             "stop bits and handshake on the server itself; Xon/Xoff in the server's own port.")
                  .arg(comNumber)
            : QStringLiteral("Every machine on COM %1 uses this serial server. Its speed, format and handshake "
                             "are set to the machine's as the port opens.")
                  .arg(comNumber));
    }
}

void MachineSettingsDialog::cmdDeviceClick()
{
    const int comNumber = cboxPort->currentIndex() + 1;
    if (context.portMapPath.isEmpty() || comNumber < 1)
        return;
    const PortDeviceChoice choice = pickDevice(comNumber, MappedDevice(portMap, comNumber));
    switch (choice.action) {
    case PortDeviceChoice::Action::Cancelled:
        return;
    case PortDeviceChoice::Action::UseDevice:
        portMap.Set(comNumber, choice.device);
        break;
    case PortDeviceChoice::Action::RemoveEntry:
        portMap.Remove(comNumber);
        break;
    }
    ShowPortDevice();
}

bool MachineSettingsDialog::WritePortMap()
{
    if (!portMap.HasChanges())
        return true;
    QString reason;
    if (portMap.Write(&reason))
        return true;
    AppDialogs().Message(QStringLiteral("The port map %1 could not be written. %2").arg(context.portMapPath, reason));
    return false;
}

PortDeviceChoice MachineSettingsDialog::RunDevicePicker(int comNumber, const QString& mappedDevice)
{
    static const QtSerialDeviceLister pcDevices{};
    const SerialDeviceLister& lister = context.deviceLister ? *context.deviceLister : pcDevices;
    PortDevicePicker picker(lister, comNumber, mappedDevice, this);
    if (picker.exec() != QDialog::Accepted)
        return {};
    return picker.Choice();
}

} // namespace tessel
