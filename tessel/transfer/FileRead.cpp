#include "tessel/transfer/FileRead.h"

#include <cerrno>
#include <unistd.h>

namespace tessel {

qint64 ReadSome(int fd, char* buffer, qint64 room)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(room));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace tessel
