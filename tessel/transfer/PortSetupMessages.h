#pragma once
// The numbered texts of opening a port that the older catalogue has no number for, in the
// later slots (500 on), so a language file translates them like every other text.

#include "tessel/lang/MessageCatalogue.h"

namespace tessel::msg {

// Status line: the port and its device, then the service's process; said instead of 220 when the
// service holds the line, so the operator knows what to stop.
inline constexpr Message PortHeldByService{500,
    "Port %1 is held by the Tessel service (tesseld, process %2): stop serving this machine in "
    "tesseld.conf, or stop the service"};

} // namespace tessel::msg
