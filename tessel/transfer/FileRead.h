#pragma once
// One read from a file descriptor that a signal does not cut short.

#include <QtGlobal>

namespace tessel {

// Reads up to room bytes; 0 at the end of the file, -1 with errno on failure.
qint64 ReadSome(int fd, char* buffer, qint64 room);

} // namespace tessel
