#pragma once
// The two block checks of the XMODEM family.

#include <cstdint>

namespace tessel {

// Running 8-bit checksum: the block's check is the low 8 bits of the sum over its data.
inline uint32_t UpdateChecksum(uint8_t byte, uint32_t sum) { return sum + byte; }

// CRC-16/XMODEM step (polynomial 0x1021, MSB first). A block's CRC starts at 0, takes every data
// byte and then two zero bytes; the result goes on the line high byte first.
uint16_t UpdateCrc(uint8_t byte, uint16_t crc);

// The CRC of a whole block, as it goes on the line.
uint16_t BlockCrc(const char* data, uint32_t length);
// The checksum of a whole block.
uint8_t BlockChecksum(const char* data, uint32_t length);

} // namespace tessel
