#pragma once
// Which kind of line device a port map entry opens: a network line by its scheme
// (tcp://, rfc2217://), any other entry as a terminal device on this computer.

#include "tessel/platform/serial/SerialDevice.h"

#include <QString>
#include <memory>

namespace tessel {

std::unique_ptr<SerialDevice> DeviceForLine(const QString& path);

} // namespace tessel
