#pragma once
// Language files come from translators' editors: UTF-8 from today's, Windows-1252 from
// the ones such files were first written with.

#include <QByteArray>
#include <QString>

namespace tessel {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values
// beyond U+10FFFF).
bool IsValidUtf8(const QByteArray& bytes);
// Windows-1252 to text; the five bytes the code page leaves undefined map to U+0081 etc.
QString FromWindows1252(const QByteArray& bytes);
// UTF-8 (a leading byte-order mark dropped) when valid, else Windows-1252.
QString DecodeLanguageBytes(const QByteArray& bytes);

} // namespace tessel
