#include "tests/support/DripFedLine.h"

#include "tests/support/SampleMachine.h"

namespace tessel::test {

sim::SimOptions DripFedControl(int baud)
{
    sim::SimOptions o;
    o.baud = baud;
    o.xonXoff = true;
    o.downloadStart = "\x12";
    o.downloadReady = "READY";
    o.downloadStop = "\x14";
    o.downloadEnd = "END";
    return o;
}

MachineConfig DripFedMachine(int baud)
{
    MachineConfig m = PlainMachine(baud);
    m.SetHandshake(FlowControl::XonXoff);
    m.triggers[DownloadStart] = "\x12";
    m.triggers[DownloadReady] = "READY";
    m.triggers[DownloadStop] = "\x14";
    m.triggers[DownloadEnd] = "END";
    return m;
}

} // namespace tessel::test
