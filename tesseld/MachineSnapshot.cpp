#include "tesseld/MachineSnapshot.h"

namespace tessel {

QString LineStateCode(LineState state)
{
    switch (state) {
    case LineState::Idle: return QStringLiteral("idle");
    case LineState::Queued: return QStringLiteral("queued");
    case LineState::Sending: return QStringLiteral("sending");
    case LineState::Receiving: return QStringLiteral("receiving");
    case LineState::HeldByXoff: return QStringLiteral("xoff");
    case LineState::PortMissing: return QStringLiteral("port missing");
    case LineState::Error: return QStringLiteral("error");
    }
    return QString();
}

} // namespace tessel
