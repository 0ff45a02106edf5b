#include "tessel/terminal/LineWatch.h"

namespace tessel {

void LineWatch::Start(const LineFormat& readAs)
{
    format = readAs;
    sample.clear();
    shown = LineDiagnosis{};
}

bool LineWatch::Take(QByteArrayView received, const std::optional<LineErrorCounts>& counted)
{
    if (sample.size() >= kSample || received.isEmpty())
        return false;
    sample += received.first(std::min(received.size(), kSample - sample.size()));
    LineErrorTally errors;
    if (counted) {
        errors.known = true;
        errors.parity = counted->parity;
        errors.framing = counted->framing;
    }
    const LineDiagnosis now = DiagnoseLine(sample, format, errors);
    // The port reads its counts once a tick: a look that finds nothing may just be early, and
    // a diagnosis once made stays until the port opens again or another one replaces it.
    if (now.kind == LineDiagnosis::Kind::None || (now.kind == shown.kind && now.likely == shown.likely))
        return false;
    shown = now;
    return true;
}

QString LineWatch::Text() const
{
    return LineDiagnosisText(shown, format);
}

} // namespace tessel
