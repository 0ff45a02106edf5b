/*
 * Maps a machine's configured protocol onto the protocol component, and sets the settings the main
 * window's design gives that component. Everything here only calls the component's setters and
 * keeps no state.
 */
#include "tessel/protocol/SelectProtocol.h"

#include "tessel/protocol/ProtocolComponent.h"

namespace tessel {

namespace {

constexpr uint32_t kDesignHandshakeRetry = 120;
constexpr uint32_t kDesignHandshakeWait = 1092;
constexpr int kDesignTransmitTimeout = 16777215;
constexpr int kDesignOverhead = 20;
constexpr int kDesignStatusInterval = 36;
constexpr int kDesignBlockWait = 1092;
constexpr int kDesignAsciiEOFTimeout = 180;

} // namespace

// Only ASCII and the three XMODEM variants change the type. Any other protocol falls to the
// default branch and keeps the current type. The result is true on every path.
bool SelectProtocol(ProtocolComponent& protocol, const MachineConfig& machine)
{
    switch (machine.Protocol()) {
    case TransferProtocol::Ascii:
        protocol.SetProtocolType(ProtocolKind::ptAscii);
        // Only ASCII takes the machine's block delay, and it uses it as the delay between lines.
        protocol.SetAsciiLineDelay(machine.blockDelay);
        break;
    case TransferProtocol::Xmodem:
        protocol.SetProtocolType(ProtocolKind::ptXmodem);
        break;
    case TransferProtocol::XmodemCrc:
        protocol.SetProtocolType(ProtocolKind::ptXmodemCRC);
        break;
    case TransferProtocol::Xmodem1K:
        protocol.SetProtocolType(ProtocolKind::ptXmodem1K);
        break;
    default:
        break;
    }
    return true;
}

// The settings are applied in order. The type is set first, so the ASCII engine exists and takes
// the XYMODEM block wait and ASCII EOF timeout as kept settings.
void ApplyMainWindowProtocolDesign(ProtocolComponent& protocol)
{
    protocol.SetProtocolType(ProtocolKind::ptAscii);
    protocol.SetFileMask(QStringLiteral("*.*"));
    protocol.SetBlockCheckMethod(CheckMethod::bcmNone);
    protocol.SetHandshakeRetry(kDesignHandshakeRetry);
    protocol.SetHandshakeWait(kDesignHandshakeWait);
    protocol.SetTransmitTimeout(kDesignTransmitTimeout);
    protocol.SetOverhead(kDesignOverhead);
    protocol.SetStatusInterval(kDesignStatusInterval);
    protocol.SetXYmodemBlockWait(kDesignBlockWait);
    protocol.SetAsciiEOFTimeout(kDesignAsciiEOFTimeout);
}

} // namespace tessel
