#pragma once
// The character code table: which byte goes on the tape for each ASCII character when a
// machine reads EIA (RS-244) code, and the way back for programs a machine punches in EIA.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstdint>

namespace tessel {

// Indexed by the unsigned value of a character. The two entries past 255 are filled like
// the rest but never looked up; the table keeps its traditional size.
constexpr int kCodeTableSize = 258;
using CodeTable = std::array<std::uint8_t, kCodeTableSize>;

constexpr std::uint8_t kEiaNoCode = 0xFF;       // a character EIA has no code for (tape delete)
constexpr std::uint8_t kEiaEndOfBlock = 0x80;   // EIA end of block, channel 8 alone
constexpr std::uint8_t kEiaBlankTape = 0x00;    // unpunched tape: leader, trailer, gaps

// The built-in ASCII-to-EIA table; every character not in it maps to kEiaNoCode.
CodeTable BuiltInCodeTable();

// Applies one line of a translation file: "** comment", "A,97" or "D65,97". Lines it does
// not understand change nothing.
void ApplyTranslationLine(CodeTable& table, QByteArrayView line);

// Applies every line of a translation file's text (CR LF, LF or CR line ends).
void ApplyTranslationText(CodeTable& table, QByteArrayView text);

// The built-in table amended by the translation file at translationPath, read anew on each
// call. A missing or unreadable translation file leaves the built-in table.
CodeTable BuildCodeTable(const QString& translationPath);

// The EIA-to-ASCII direction for uploads: each code maps to the lowest character the table
// maps to it; EIA end of block maps to LF; blank tape, tape delete and codes no character
// maps to are -1 (dropped).
using EiaDecodeTable = std::array<std::int16_t, 256>;
EiaDecodeTable EiaToAsciiTable(const CodeTable& table);

// Converts EIA bytes to ASCII in place, dropping codes without a character; returns the new
// length.
qsizetype DecodeEia(char* data, qsizetype length, const EiaDecodeTable& decode);

} // namespace tessel
