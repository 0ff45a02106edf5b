#include "tessel/platform/serial/LineDevices.h"

#include "tessel/platform/serial/NetworkAddress.h"
#include "tessel/platform/serial/NetworkSerialDevice.h"
#include "tessel/platform/serial/PosixSerialDevice.h"

namespace tessel {

std::unique_ptr<SerialDevice> DeviceForLine(const QString& path)
{
    if (IsNetworkLine(path))
        return std::make_unique<NetworkSerialDevice>();
    return std::make_unique<PosixSerialDevice>();
}

} // namespace tessel
