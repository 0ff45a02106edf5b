// The device behind the chosen COM port, and the Device... button that changes it.

#include "tessel/config/dialogs/MachineSettingsDialog.h"

#include "tessel/config/dialogs/QtSerialDeviceLister.h"
#include "tessel/platform/widgets/Dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace tessel {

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
    if (portMap.Names(comNumber))
        lblDevice->setText(portMap.Device(comNumber));
    else
        lblDevice->setText(DefaultPortDevice(comNumber) + QStringLiteral(" (default)"));
    // The map is the PC's wiring, not a setting of this machine.
    lblDeviceShared->setText(QStringLiteral("Every machine on COM %1 uses this device.").arg(comNumber));
}

void MachineSettingsDialog::cmdDeviceClick()
{
    const int comNumber = cboxPort->currentIndex() + 1;
    if (context.portMapPath.isEmpty() || comNumber < 1)
        return;
    const PortDeviceChoice choice = pickDevice(comNumber, portMap.Names(comNumber) ? portMap.Device(comNumber) : QString());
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
