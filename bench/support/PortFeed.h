#pragma once
// How the line benchmarks hand a program to an open port: a block at a time, whenever the
// output buffer has room for one, as a sender that keeps its buffer topped up does.

#include <QByteArray>

namespace tessel {
class ComPort;
}

namespace tessel::bench {

// Returns once the whole of `data` is in the port's output buffer.
void FeedPort(ComPort& port, const QByteArray& data, int block);

} // namespace tessel::bench
