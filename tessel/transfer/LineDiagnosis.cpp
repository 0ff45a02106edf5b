#include "tessel/transfer/LineDiagnosis.h"

#include <array>
#include <bit>
#include <utility>

namespace tessel {

namespace {

// What a control sends: text, tab, the line ends, the DC codes and NUL leader.
bool Sendable(unsigned c)
{
    return (c >= 0x20 && c < 0x7F) || c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x11 && c <= 0x14);
}

// The parity bit a sender adds to `ones` ones.
int ParityBit(LineParity parity, int ones)
{
    return parity == LineParity::Even ? (ones & 1) : 1 - (ones & 1);
}

struct Reading {
    unsigned byte = 0;
    bool parityError = false;
    bool framingError = false;
};

// One character sent in `sent` on an idle line, as a receiver in `readAs` takes it.
Reading ReadFrame(unsigned c, const LineFormat& sent, const LineFormat& readAs)
{
    std::array<int, 16> wire;
    wire.fill(1);   // stop bits and the idle line after them
    int at = 0;
    wire[size_t(at++)] = 0;   // start bit
    const unsigned data = c & ((1u << sent.dataBits) - 1);
    for (int b = 0; b < sent.dataBits; ++b)
        wire[size_t(at++)] = (data >> b) & 1;
    if (sent.parity != LineParity::None)
        wire[size_t(at++)] = ParityBit(sent.parity, std::popcount(data));

    Reading r;
    at = 1;
    for (int b = 0; b < readAs.dataBits; ++b)
        r.byte |= unsigned(wire[size_t(at++)]) << b;
    if (readAs.parity != LineParity::None)
        r.parityError = wire[size_t(at++)] != ParityBit(readAs.parity, std::popcount(r.byte));
    r.framingError = wire[size_t(at)] == 0;   // the first stop bit is the one checked
    return r;
}

// Whether the bytes read in `readAs` can be what a control sending in `sent` sent, with the
// errors counted.
bool Explains(QByteArrayView received, const LineFormat& sent, const LineFormat& readAs, const LineErrorTally& errors)
{
    // For each byte read: whether some sent character gives it with a parity error, without
    // one, with a framing error, without one.
    struct Ways {
        bool any = false, parity = false, noParity = false, framing = false, noFraming = false;
    };
    std::array<Ways, 256> ways{};
    for (unsigned c = 0; c < 0x80; ++c) {
        if (!Sendable(c))
            continue;
        const Reading r = ReadFrame(c, sent, readAs);
        Ways& w = ways[r.byte & 0xFF];
        w.any = true;
        (r.parityError ? w.parity : w.noParity) = true;
        (r.framingError ? w.framing : w.noFraming) = true;
    }
    quint64 leastParity = 0, mostParity = 0, leastFraming = 0, mostFraming = 0;
    for (char ch : received) {
        const Ways& w = ways[static_cast<unsigned char>(ch)];
        if (!w.any)
            return false;
        leastParity += w.noParity ? 0 : 1;
        mostParity += w.parity ? 1 : 0;
        leastFraming += w.noFraming ? 0 : 1;
        mostFraming += w.framing ? 1 : 0;
    }
    if (!errors.known)
        return true;
    return errors.parity >= leastParity && errors.parity <= mostParity && errors.framing >= leastFraming
        && errors.framing <= mostFraming;
}

// The formats a control may send, the usual first: the first that explains is named.
constexpr std::array<std::pair<int, LineParity>, 6> kCandidates = {{
    {7, LineParity::Even}, {8, LineParity::None}, {7, LineParity::Odd},
    {8, LineParity::Even}, {8, LineParity::Odd}, {7, LineParity::None},
}};

constexpr Message kLooksLike{0, "The characters received look like %1 sent and read as %2: set Data Bits to %3 and "
                                "Parity to %4 (stop bits as the control's manual says)."};
constexpr Message kNoFormat{0, "The characters received make sense in no line format: the line speed is likely "
                               "not the control's."};

QChar ParityLetter(LineParity parity)
{
    switch (parity) {
    case LineParity::Even: return QLatin1Char('E');
    case LineParity::Odd: return QLatin1Char('O');
    case LineParity::None: break;
    }
    return QLatin1Char('N');
}

} // namespace

LineDiagnosis DiagnoseLine(QByteArrayView received, const LineFormat& readAs, const LineErrorTally& errors)
{
    LineDiagnosis diagnosis;
    if (received.size() < kDiagnosisMinimum || Explains(received, readAs, readAs, errors))
        return diagnosis;
    for (const auto& [bits, parity] : kCandidates) {
        const LineFormat sent{bits, parity, readAs.stopBits};
        if (sent == readAs || !Explains(received, sent, readAs, errors))
            continue;
        diagnosis.kind = LineDiagnosis::Kind::Format;
        diagnosis.likely = sent;
        return diagnosis;
    }
    // No format gives these bytes: when many of them are nothing a control sends, the
    // speeds differ (a stray byte of line noise says nothing).
    qsizetype strange = 0;
    for (char ch : received)
        strange += Sendable(static_cast<unsigned char>(ch)) ? 0 : 1;
    if (strange * 4 >= received.size())
        diagnosis.kind = LineDiagnosis::Kind::Speed;
    return diagnosis;
}

QString LineFormatName(const LineFormat& format, bool withStopBits)
{
    QString name = QString::number(format.dataBits) + ParityLetter(format.parity);
    if (withStopBits)
        name += QString::number(format.stopBits);
    return name;
}

QString LineDiagnosisText(const LineDiagnosis& diagnosis, const LineFormat& readAs)
{
    switch (diagnosis.kind) {
    case LineDiagnosis::Kind::Format: {
        const Message parity = diagnosis.likely.parity == LineParity::Even ? msg::ParityEven
                             : diagnosis.likely.parity == LineParity::Odd  ? msg::ParityOdd
                                                                           : msg::ParityNone;
        return Text(kLooksLike).arg(LineFormatName(diagnosis.likely, false), LineFormatName(readAs),
                                    QString::number(diagnosis.likely.dataBits), Text(parity));
    }
    case LineDiagnosis::Kind::Speed: return Text(kNoFormat);
    case LineDiagnosis::Kind::None: break;
    }
    return QString();
}

} // namespace tessel
