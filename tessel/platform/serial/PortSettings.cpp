#include "tessel/platform/serial/PortSettings.h"

#include <algorithm>

namespace tessel {

namespace {

// The low lead must outlast a late wake-up of the thread: a core that has gone to sleep can
// take milliseconds to wake, on virtual machines above all. Without Xoff to honour, the lead
// is time alone: the thread refills 16 ms of line once 4 ms are left, so it wakes some 60 times
// a second at any speed and a late wake-up of up to 4 ms never idles the line. While the port
// honours Xoff the high lead is at most kMaxLeadChars, so an Xoff finds no more than that in
// flight; each refill then tops up kXoffStepChars or more, and what is left of the lead is the
// tolerance for a late wake-up. Two characters a refill keep the thread's sleeps short enough
// at high speeds that its core stays awake; four (a wake-up every 350 us at 115200, two thirds
// of the CPU) let late wake-ups idle the line.
constexpr int64_t kLeadLowNs = 4000000;
constexpr int64_t kLeadStepNs = 16000000;
constexpr int kMinLeadLowChars = 2;
constexpr int kMinLeadStepChars = 2;
constexpr int kMaxLeadChars = 8;        // a control tolerates about ten after its Xoff
constexpr int kXoffStepChars = 2;
constexpr int kMinBufferSize = 16;

} // namespace

bool DriverHandlesRtsCts(unsigned hwFlow)
{
    const unsigned both = HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS;
    return (hwFlow & both) == both;
}

QString RefusedLineSetting(int baud, int dataBits, int stopBits, int parity)
{
    if (baud <= 0)
        return QStringLiteral("speed %1, not a line speed").arg(baud);
    if (dataBits < kMinDataBits || dataBits > kMaxDataBits)
        return QStringLiteral("data bits %1, not %2 to %3").arg(dataBits).arg(kMinDataBits).arg(kMaxDataBits);
    if (stopBits < kMinStopBits || stopBits > kMaxStopBits)
        return QStringLiteral("stop bits %1, not %2 or %3").arg(stopBits).arg(kMinStopBits).arg(kMaxStopBits);
    if (parity < 0 || parity > kMaxParity)
        return QStringLiteral("parity %1, not 0 (none), 1 (odd) or 2 (even)").arg(parity);
    return QString();
}

PortSettings ComposePortSettings(const ComPort& cached, SWFlowOptions swFlow)
{
    PortSettings s;
    s.line.baud = cached.Baud;
    s.line.dataBits = cached.DataBits;
    s.line.stopBits = cached.StopBits;
    s.line.parity = cached.Parity;
    s.line.hardwareFlow = DriverHandlesRtsCts(cached.HWFlowOptions);
    s.hwFlow = cached.HWFlowOptions;
    s.swFlow = swFlow;
    s.line.xonXoff = s.HonoursXoff();
    s.inSize = std::max(cached.InSize, kMinBufferSize);
    s.outSize = std::max(cached.OutSize, kMinBufferSize);
    s.bufferFull = cached.BufferFull > 0 ? std::min(cached.BufferFull, s.inSize) : s.inSize * 3 / 4;
    s.bufferResume = cached.BufferResume > 0 ? std::min(cached.BufferResume, s.bufferFull - 1) : s.inSize / 4;
    return s;
}

LinePace PaceFor(const LineSettings& line)
{
    LinePace pace;
    const int bitsPerChar = 1 + line.dataBits + (line.parity != 0 ? 1 : 0) + line.stopBits;
    pace.charNs = int64_t(1000000000) * bitsPerChar / std::max(line.baud, 1);
    auto chars = [&](int64_t ns) { return int((ns + pace.charNs - 1) / std::max<int64_t>(pace.charNs, 1)); };
    pace.lead.low = std::max(kMinLeadLowChars, chars(kLeadLowNs));
    pace.lead.high = pace.lead.low + std::max(kMinLeadStepChars, chars(kLeadStepNs));
    pace.xoffLead.high = std::min(kMaxLeadChars, pace.lead.high);
    pace.xoffLead.low = std::min(pace.lead.low, pace.xoffLead.high - kXoffStepChars);
    return pace;
}

} // namespace tessel
