#include "tessel/lang/TextDecoding.h"

#include <cstdint>

namespace tessel {

bool IsValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uint32_t lowest = 0;
        uint32_t cp = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2; lowest = 0x80; cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3; lowest = 0x800; cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4; lowest = 0x10000; cp = b & 0x07;
        } else {
            return false;
        }
        if (n - i < length)
            return false;
        for (int k = 1; k < length; ++k) {
            const uint8_t c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

QString FromWindows1252(const QByteArray& bytes)
{
    // 0x80-0x9F; the undefined positions keep their own value, as Windows maps them.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x80 && b < 0xA0)
            text.append(QChar(high[b - 0x80]));
        else
            text.append(QChar(char16_t(b)));
    }
    return text;
}

QString DecodeLanguageBytes(const QByteArray& bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (IsValidUtf8(bytes)) {
        const QByteArray body = bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes;
        return QString::fromUtf8(body);
    }
    return FromWindows1252(bytes);
}

} // namespace tessel
