#include "XmodemBytes.h"

#include "tessel/protocol/BlockCheck.h"
#include "tessel/protocol/XmodemEngine.h"

#include <cstdint>

namespace tessel::test {

QByteArray TestBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    uint32_t x = 2463534242u + uint32_t(seed) * 7919u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x & 0xFF);
    }
    return bytes;
}

QByteArray PaddedTo128(const QByteArray& data)
{
    QByteArray padded = data;
    while (padded.size() % 128 != 0)
        padded.append(char(0x1A));
    return padded;
}

QByteArray MakeBlock(int number, const QByteArray& data, bool crc)
{
    QByteArray block;
    block.append(data.size() == 1024 ? xm::STX : xm::SOH);
    block.append(char(number & 0xFF));
    block.append(char(~number & 0xFF));
    block.append(data);
    if (crc) {
        const uint16_t c = BlockCrc(data.constData(), uint32_t(data.size()));
        block.append(char(c >> 8));
        block.append(char(c & 0xFF));
    } else {
        block.append(char(BlockChecksum(data.constData(), uint32_t(data.size()))));
    }
    return block;
}

} // namespace tessel::test
