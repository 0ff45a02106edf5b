#include "BusyControl.h"

#include <algorithm>
#include <cstdlib>

namespace tessel::bench {

sim::SimOptions BusyControl(sim::SimOptions line)
{
    line.xonXoff = true;
    line.drainCps = 0.9 * line.baud / std::max(line.bitsPerChar, 1);
    line.highWater = 192;
    line.lowWater = 64;
    line.realtime = std::getenv("BENCH_NO_RT") == nullptr;
    return line;
}

} // namespace tessel::bench
