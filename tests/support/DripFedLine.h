#pragma once
// A control fed on Xon/Xoff that answers DC2 with READY and DC4 with END, and the machine
// record that matches it: the line the session and service tests serve.

#include "tessel/config/MachineConfig.h"
#include "tests/support/TestLine.h"

#include <memory>

namespace tessel::test {

sim::SimOptions DripFedControl(int baud);
MachineConfig DripFedMachine(int baud);

// The simulated machine started on its own thread; a failed start fails the test.
std::unique_ptr<InProcessSim> StartMachine(const sim::SimOptions& options);

} // namespace tessel::test
