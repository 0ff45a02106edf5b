// The device behind the chosen COM port, and the Device... button that changes it.

#include "tessel/config/dialogs/MachineSettingsDialog.h"

#include "tessel/config/dialogs/PortDevicePicker.h"
#include "tessel/config/dialogs/QtSerialDeviceLister.h"
#include "tessel/platform/serial/PortMap.h"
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
    cmdDevice->setVisible(haveMap);
    const int comNumber = cboxPort->currentIndex() + 1;
    cmdDevice->setEnabled(comNumber >= 1);
    if (!haveMap || comNumber < 1) {
        lblDevice->clear();
        return;
    }
    if (PortMapNames(context.portMapPath, comNumber))
        lblDevice->setText(PortDevice(context.portMapPath, comNumber));
    else
        lblDevice->setText(DefaultPortDevice(comNumber) + QStringLiteral(" (default)"));
}

void MachineSettingsDialog::cmdDeviceClick()
{
    const int comNumber = cboxPort->currentIndex() + 1;
    if (context.portMapPath.isEmpty() || comNumber < 1)
        return;
    const QString device = pickDevice(comNumber, PortDevice(context.portMapPath, comNumber));
    if (device.isEmpty())
        return;
    // The map is the PC's wiring, not a setting of this machine: it is written at once.
    QString reason;
    if (!SetPortMapEntry(context.portMapPath, comNumber, device, &reason))
        AppDialogs().Message(QStringLiteral("The port map %1 could not be written. %2").arg(context.portMapPath, reason));
    ShowPortDevice();
}

QString MachineSettingsDialog::RunDevicePicker(int comNumber, const QString& currentDevice)
{
    static const QtSerialDeviceLister pcDevices{};
    const SerialDeviceLister& lister = context.deviceLister ? *context.deviceLister : pcDevices;
    PortDevicePicker picker(lister, comNumber, currentDevice, this);
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return picker.ChosenDevice();
}

} // namespace tessel
