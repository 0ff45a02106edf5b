#pragma once
// Which row of the open-failure table a system error belongs to.

#include "tessel/platform/serial/ComPort.h"

#include <QString>

namespace tessel {

// errno from open(), flock() and the first terminal calls -> failure row.
// A missing device is "no such port"; a folder is "not a serial device"; a device someone else
// holds is "in use"; a device the user may not open is "access denied" (the operator is told
// which group to join); everything else is "other", with the system's reason.
PortOpenError ClassifyOpenErrno(int error);

// The reason given with NotASerialDevice (a folder, a plain file, /dev/null): the operator
// then knows the port map names the wrong thing.
QString NotASerialDeviceText();

// The group that owns the device at `path` when that group may read and write it (e.g.
// "dialout"): joining it gives access. Empty when the device is gone or its group has no
// access; a group without a name is given by number.
QString DeviceAccessGroup(const QString& path);

} // namespace tessel
