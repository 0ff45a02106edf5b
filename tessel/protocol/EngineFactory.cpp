// Which engine serves which protocol type.
#include "tessel/protocol/AsciiEngine.h"
#include "tessel/protocol/ProtocolEngine.h"

#if __has_include("tessel/protocol/XmodemEngine.h")
#include "tessel/protocol/XmodemEngine.h"
// This is defined only when the XMODEM engine's header is present; without it the four XMODEM
// types fall through to nullptr.
#define TESSEL_HAVE_XMODEM 1
#endif

namespace tessel {

// A null result tells SetProtocolType that the type has no engine, and it reports
// ecBadProtocolFunction.
std::unique_ptr<ProtocolEngine> MakeProtocolEngine(ProtocolKind type)
{
    switch (type) {
    case ProtocolKind::ptAscii:
        return std::make_unique<AsciiEngine>();
    case ProtocolKind::ptXmodem:
    case ProtocolKind::ptXmodemCRC:
    case ProtocolKind::ptXmodem1K:
    case ProtocolKind::ptXmodem1KG:
#ifdef TESSEL_HAVE_XMODEM
        return MakeXmodemEngine(type);
#else
        return nullptr;
#endif
    default:
        return nullptr;
    }
}

} // namespace tessel
