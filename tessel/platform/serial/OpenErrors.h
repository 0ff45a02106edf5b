#pragma once
// Which row of the open-failure table a system error belongs to.

#include "tessel/platform/serial/ComPort.h"

namespace tessel {

// errno from open(), flock() and the first terminal calls -> failure row.
// A missing device is "no such port"; a device someone else holds is "in use";
// everything else (permissions included, so the operator learns the reason) is "other".
PortOpenError ClassifyOpenErrno(int error);

} // namespace tessel
