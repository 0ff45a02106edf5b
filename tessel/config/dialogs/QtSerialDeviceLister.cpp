#include "tessel/config/dialogs/QtSerialDeviceLister.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>

namespace tessel {

namespace {

// Kernel device -> its link in /dev/serial/by-id (named after the adapter's maker, model
// and serial number, so it stays the same whichever USB socket or order it is plugged in).
QHash<QString, QString> StableNames()
{
    QHash<QString, QString> names;
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty() && !names.contains(target))
            names.insert(target, link.absoluteFilePath());
    }
    return names;
}

} // namespace

QList<SerialDeviceInfo> QtSerialDeviceLister::Devices() const
{
    const QHash<QString, QString> stable = StableNames();
    QList<SerialDeviceInfo> devices;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        SerialDeviceInfo device;
        device.systemPath = port.systemLocation();
        device.path = stable.value(QFileInfo(device.systemPath).canonicalFilePath(), device.systemPath);
        device.description = port.description();
        device.manufacturer = port.manufacturer();
        device.serialNumber = port.serialNumber();
        devices << device;
    }
    OrderSerialDevices(devices);
    return devices;
}

} // namespace tessel
