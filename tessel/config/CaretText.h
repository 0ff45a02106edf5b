#pragma once
// Caret notation: control characters in triggers and filter characters, written as '^'
// and a character, so the text file stays one line per value and the settings dialog
// can show them.

#include <QByteArray>

namespace tessel {

// Bytes 0x00-0x1F and 0x80-0xBF, 0xE1-0xFF become '^' + (byte + 64) mod 256 (CR is "^M").
// A space at either end becomes "^`" and a literal '^' becomes '^' + 0x9E, so a line
// trim or the decoder cannot change them. Bytes 0xC0-0xE0 stay raw: their caret
// partner would be NUL, a control character or a line end.
QByteArray EncodeCaretText(const QByteArray& text);
// '^' + c becomes (upper-case c - 64) mod 256 ("^m" and "^M" are CR); a '^' at the very
// end stays a literal '^'. Every other byte passes unchanged.
QByteArray DecodeCaretText(const QByteArray& text);

} // namespace tessel
