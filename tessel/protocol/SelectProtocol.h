#pragma once
// Choosing the protocol component's type and settings for a machine.

#include "tessel/config/MachineConfig.h"

namespace tessel {

class ProtocolComponent;

// Sets ProtocolType (and for ASCII the line delay) from the machine's protocol and block
// delay: 0 ASCII, 1 XMODEM, 2 XMODEM CRC, 3 XMODEM 1K; any other value leaves the type as it
// was. Returns true.
[[nodiscard]] bool SelectProtocol(ProtocolComponent& protocol, const MachineConfig& machine);

// The settings the main window's design gives its protocol component.
void ApplyMainWindowProtocolDesign(ProtocolComponent& protocol);

} // namespace tessel
