#pragma once
// What several benchmarks share: a program of NC blocks of a given size, and the reference
// writer's end of a line.

#include <QByteArray>
#include <QString>

namespace tessel::bench {

// At least `size` bytes of numbered G01 blocks, each ended by CR LF.
QByteArray SampleProgram(qint64 size);

// Opens `device` raw at 9600 or 115200 baud with the machine's Xoff honoured, as a plain
// writer would; -1 when it cannot be opened.
int OpenReferenceLine(const QString& device, int baud);

} // namespace tessel::bench
