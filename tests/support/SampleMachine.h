#pragma once
// The plain machine and program the transfer tests start from.

#include "tessel/config/MachineConfig.h"

#include <QByteArray>

namespace tessel::test {

// A machine on COM1: 8N1 at `baud`, programs ending in .nc, everything else as a new record.
MachineConfig PlainMachine(int baud);

// A program of `blocks` numbered blocks between % marks, with LF line ends.
QByteArray Program(int blocks);

} // namespace tessel::test
