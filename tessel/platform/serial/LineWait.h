#pragma once
// The one wait of a line device's dispatch thread: its descriptor and the port's wake-up
// descriptor, for at most a time. Both kinds of line (terminal and network) wait this way.

#include "tessel/platform/serial/SerialDevice.h"

#include <cstdint>

namespace tessel {

// Waits on `fd` for `events` and on `wakeFd` (when >= 0) for a wake-up, for at most
// `timeoutNs` (< 0: no limit). A wake-up is taken off `wakeFd`. Returns fd's revents; 0 on a
// time-out, a wake-up alone or an interruption.
short WaitOnLine(int fd, short events, int wakeFd, int64_t timeoutNs);

// What fd's revents say to the dispatch thread: Readable, Hangup or both.
unsigned WaitResultOf(short revents);

} // namespace tessel
