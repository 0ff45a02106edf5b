// Apart from the control's settings, so that the benchmarks build those without gtest.
#include "tests/support/DripFedLine.h"

#include <gtest/gtest.h>

namespace tessel::test {

std::unique_ptr<InProcessSim> StartMachine(const sim::SimOptions& options)
{
    auto machine = std::make_unique<InProcessSim>(options);
    QString error;
    EXPECT_TRUE(machine->Start(error)) << error.toStdString();
    return machine;
}

} // namespace tessel::test
