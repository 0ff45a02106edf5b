/*
 * Block checks for XMODEM-style transfers: a CRC-16 driven by a table built at compile time, and
 * an 8-bit sum. UpdateCrc feeds each byte in at the low end of the register, so BlockCrc must push
 * two zero bytes after the data to flush the last data bits through.
 */
#include "tessel/protocol/BlockCheck.h"

#include <array>

namespace tessel {

namespace {

constexpr uint16_t kCrcPolynomial = 0x1021;

constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ kCrcPolynomial) : static_cast<uint16_t>(crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();
// Entry 1 starts as 0x0100, and only the eighth shift carries out a top bit, which leaves 0 ^
// 0x1021.
static_assert(kCrcTable[1] == 0x1021);

} // namespace

uint16_t UpdateCrc(uint8_t byte, uint16_t crc)
{
    return static_cast<uint16_t>(kCrcTable[(crc >> 8) & 0xFF] ^ (crc << 8) ^ byte);
}

uint16_t BlockCrc(const char* data, uint32_t length)
{
    uint16_t crc = 0;
    for (uint32_t i = 0; i < length; ++i)
        crc = UpdateCrc(static_cast<uint8_t>(data[i]), crc);
    crc = UpdateCrc(0, crc);
    return UpdateCrc(0, crc);
}

uint8_t BlockChecksum(const char* data, uint32_t length)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i)
        sum = UpdateChecksum(static_cast<uint8_t>(data[i]), sum);
    // Bytes 0xFF and 0x02 sum to 0x101, so the check is 0x01.
    return static_cast<uint8_t>(sum & 0xFF);
}

} // namespace tessel
