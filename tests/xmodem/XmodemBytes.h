#pragma once
// File contents and block frames for the XMODEM tests.

#include <QByteArray>

namespace tessel::test {

// Deterministic file contents: every size gets different, non-repeating bytes, 0x00-0xFF.
QByteArray TestBytes(int size, int seed = 1);
// The file as an XMODEM receiver keeps it: whole 128-byte blocks, the last one filled with 0x1A.
QByteArray PaddedTo128(const QByteArray& data);

// One block as a scripted sender puts it on the line.
QByteArray MakeBlock(int number, const QByteArray& data, bool crc);

} // namespace tessel::test
