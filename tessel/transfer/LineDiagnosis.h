#pragma once
// Line diagnosis: from the characters a control sent and the PC read, which line format the
// control most likely sends when it is not the one the PC reads with. A control sending 7 data
// bits with even parity to a PC reading 8 bits, no parity, leaves its parity bit in the top
// bit: set exactly on the characters with an odd number of ones. Every such mismatch leaves
// marks of its own in the bytes and in the parity and framing errors the port counts.
//
// The check models one frame on the wire: start bit, data bits (low bit first), the parity
// bit, stop bits, then the idle line; the receiver samples its own frame over it and checks
// the first stop bit only, as UARTs do, so it cannot tell one stop bit from two: the stop
// bits of the format named are the ones read with. A format explains what was read when every byte read
// is what the receiver makes of some character a control sends (text, line ends, the DC
// codes, NUL leader) and the error counts, when known, fit those characters. Pure: no port.

#include "tessel/config/MachineKinds.h"
#include "tessel/lang/MessageCatalogue.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace tessel {

struct LineFormat {
    int dataBits = 8;                   // 7 or 8
    LineParity parity = LineParity::None;
    int stopBits = 1;                   // 1 or 2

    bool operator==(const LineFormat&) const = default;
};

// The port's line error counts over the bytes, when the driver keeps them.
struct LineErrorTally {
    bool known = false;
    quint64 parity = 0;
    quint64 framing = 0;
};

struct LineDiagnosis {
    enum class Kind {
        None,          // too few characters, or they read as sent
        Format,        // `likely` explains them and the format read with does not
        Speed,         // no format explains them: the line speeds differ
    };
    Kind kind = Kind::None;
    LineFormat likely;
};

// Fewer characters say too little.
constexpr qsizetype kDiagnosisMinimum = 24;

LineDiagnosis DiagnoseLine(QByteArrayView received, const LineFormat& readAs, const LineErrorTally& errors = {});

// "7E1", "8N2"; without the stop bits, "7E".
QString LineFormatName(const LineFormat& format, bool withStopBits = true);

// The sentence for the terminal: what the characters look like and what to set. Empty for
// Kind::None.
QString LineDiagnosisText(const LineDiagnosis& diagnosis, const LineFormat& readAs);

} // namespace tessel
