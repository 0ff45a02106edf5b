#include "tessel/platform/serial/OpenErrors.h"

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
    case EISDIR:
    case ENOTTY:
        return PortOpenError::NoSuchDevice;
    case EBUSY:
    case EWOULDBLOCK:
        return PortOpenError::InUse;
    default:
        return PortOpenError::Other;
    }
}

} // namespace tessel
