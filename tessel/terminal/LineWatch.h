#pragma once
// What the terminal makes of the characters a control sends: the line diagnosis over the first
// characters received since the port opened, with the errors the port counted meanwhile. The
// first few thousand characters are enough to tell, and past them the counts would no longer
// belong to the characters looked at. Qt Core only.

#include "tessel/platform/serial/LineErrorCounts.h"
#include "tessel/transfer/LineDiagnosis.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tessel {

class LineWatch {
public:
    // Characters looked at, at most.
    static constexpr qsizetype kSample = 4096;

    // The port opened with this format; what came before is forgotten.
    void Start(const LineFormat& readAs);
    // Characters received, and the errors the port counted since it opened (none when its
    // driver keeps no counts). True when what the watch has to say changed.
    bool Take(QByteArrayView received, const std::optional<LineErrorCounts>& counted);
    // The diagnosis to show: the last one that named something, until the port opens again.
    const LineDiagnosis& Diagnosis() const { return shown; }
    // What to tell the operator; empty when nothing.
    QString Text() const;

private:
    LineFormat format;
    QByteArray sample;
    LineDiagnosis shown;
};

} // namespace tessel
