#pragma once
// The control the line-use benchmarks measure against.

#include "tools/machinesim/MachineSim.h"

namespace tessel::bench {

// `line` (its baud rate and bits a character kept) as a control that works its buffer off at
// 90 % of the line's rate: it holds the line with Xoff at 192 characters and lets it go at 64
// again and again, and wants data whenever the line idles. At real-time priority unless
// BENCH_NO_RT is set.
sim::SimOptions BusyControl(sim::SimOptions line);

} // namespace tessel::bench
