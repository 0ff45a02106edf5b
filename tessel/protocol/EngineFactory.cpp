// Which engine serves which protocol type.
#include "tessel/protocol/AsciiEngine.h"
#include "tessel/protocol/ProtocolEngine.h"

#if __has_include("tessel/protocol/XmodemEngine.h")
#include "tessel/protocol/XmodemEngine.h"
#define TESSEL_HAVE_XMODEM 1
#endif

namespace tessel {

std::unique_ptr<ProtocolEngine> MakeProtocolEngine(TProtocolType type)
{
    switch (type) {
    case ptAscii:
        return std::make_unique<AsciiEngine>();
    case ptXmodem:
    case ptXmodemCRC:
    case ptXmodem1K:
    case ptXmodem1KG:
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
