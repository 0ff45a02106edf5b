#pragma once
// What a control sending 7 data bits with even parity leaves on a line read with 8 bits and no
// parity: its parity bit on top of every character with an odd number of ones.

#include <QByteArray>

#include <bit>

namespace tessel::test {

inline QByteArray SevenEvenReadAsEight(const QByteArray& text)
{
    QByteArray read;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        read += char(std::popcount(unsigned(c)) % 2 ? c | 0x80 : c);
    }
    return read;
}

} // namespace tessel::test
