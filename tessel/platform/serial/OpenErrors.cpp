#include "tessel/platform/serial/OpenErrors.h"

#include <QFileInfo>

#include <cerrno>

namespace tessel {

PortOpenError ClassifyOpenErrno(int error)
{
    switch (error) {
    case 0:
        return PortOpenError::None;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
    case ENOTTY:
        return PortOpenError::NoSuchDevice;
    case EISDIR:
        return PortOpenError::NotASerialDevice;
    case EBUSY:
    case EWOULDBLOCK:
        return PortOpenError::InUse;
    case EACCES:
    case EPERM:
        return PortOpenError::AccessDenied;
    default:
        return PortOpenError::Other;
    }
}

QString NotASerialDeviceText()
{
    return QStringLiteral("not a serial device");
}

QString DeviceAccessGroup(const QString& path)
{
    const QFileInfo device(path);
    if (!device.exists())
        return QString();
    const QFile::Permissions rights = device.permissions();
    if (!rights.testFlag(QFileDevice::ReadGroup) || !rights.testFlag(QFileDevice::WriteGroup))
        return QString();
    const QString name = device.group();
    return name.isEmpty() ? QString::number(device.groupId()) : name;
}

} // namespace tessel
