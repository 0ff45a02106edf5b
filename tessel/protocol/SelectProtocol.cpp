#include "tessel/protocol/SelectProtocol.h"

#include "tessel/protocol/TApdProtocol.h"

namespace tessel {

namespace {

// The machine's protocol setting as the settings dialog stores it.
enum MachineProtocol : int { mpAscii = 0, mpXmodem = 1, mpXmodemCRC = 2, mpXmodem1K = 3 };

constexpr uint32_t kDesignHandshakeRetry = 120;
constexpr uint32_t kDesignHandshakeWait = 1092;
constexpr int kDesignTransmitTimeout = 16777215;
constexpr int kDesignOverhead = 20;
constexpr int kDesignStatusInterval = 36;
constexpr int kDesignBlockWait = 1092;
constexpr int kDesignAsciiEOFTimeout = 180;

} // namespace

bool SelectProtocol(TApdProtocol& protocol, const MachineConfig& machine)
{
    switch (machine.protocol) {
    case mpAscii:
        protocol.SetProtocolType(ptAscii);
        protocol.SetAsciiLineDelay(machine.blockDelay);
        break;
    case mpXmodem:
        protocol.SetProtocolType(ptXmodem);
        break;
    case mpXmodemCRC:
        protocol.SetProtocolType(ptXmodemCRC);
        break;
    case mpXmodem1K:
        protocol.SetProtocolType(ptXmodem1K);
        break;
    default:
        break;
    }
    return true;
}

void ApplyMainWindowProtocolDesign(TApdProtocol& protocol)
{
    protocol.SetProtocolType(ptAscii);
    protocol.SetFileMask(QStringLiteral("*.*"));
    protocol.SetBlockCheckMethod(bcmNone);
    protocol.SetHandshakeRetry(kDesignHandshakeRetry);
    protocol.SetHandshakeWait(kDesignHandshakeWait);
    protocol.SetTransmitTimeout(kDesignTransmitTimeout);
    protocol.SetOverhead(kDesignOverhead);
    protocol.SetStatusInterval(kDesignStatusInterval);
    protocol.SetXYmodemBlockWait(kDesignBlockWait);
    protocol.SetAsciiEOFTimeout(kDesignAsciiEOFTimeout);
}

} // namespace tessel
