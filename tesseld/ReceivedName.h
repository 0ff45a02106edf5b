#pragma once
// The file a program received from the control is kept as: named from the program it holds,
// by the machine's pattern (a prefix and zero padding for a number, then an extension). A
// program without a number is kept too, under a name of the machine and the moment it came.

#include "tesseld/ProgramId.h"

#include <QDateTime>
#include <QString>

namespace tessel {

struct NamingPattern {
    QString prefix = QStringLiteral("O");   // before a number; a name stands as it is
    int padding = 4;                        // a shorter number gets leading zeros up to this
    QString extension;                      // with or without its dot; empty: none
};

// "O0012.nc" for 12; "SHAFT.nc" for a name; "UNNAMED_Mill 1_20261217-100307.nc" for none.
QString ReceivedFileName(const ProgramId& id, const NamingPattern& pattern, const QString& machine,
                         const QDateTime& when);

// Characters a file name cannot hold here or on a shop's Windows share (/ \ : * ? " < > |,
// control characters) become '_', as does a leading dot (no hidden files, no "..").
QString SafeFileName(const QString& name);

} // namespace tessel
