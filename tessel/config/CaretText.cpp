#include "tessel/config/CaretText.h"

#include <cstdint>

namespace tessel {

namespace {

constexpr char kCaret = '^';
constexpr int kCaretOffset = 64;
// '^' followed by this byte decodes to a literal '^' (0x9E - 64 = 0x5E).
constexpr char kLiteralCaretPartner = char(0x9E);
// '^' followed by '`' decodes to a space (0x60 - 64 = 0x20).
constexpr char kSpacePartner = '`';

bool NeedsCaret(uint8_t b)
{
    if (b < 0x20)
        return true;  // control characters would break or be trimmed off the line
    if (b >= 0xC0 && b <= 0xE0)
        return false; // partner would be NUL, a control character, a line end or a space
    return b >= 0x80;
}

} // namespace

QByteArray EncodeCaretText(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto b = static_cast<uint8_t>(c);
        if (c == kCaret) {
            out.append(kCaret).append(kLiteralCaretPartner);
        } else if (c == ' ' && (i == 0 || i == text.size() - 1)) {
            out.append(kCaret).append(kSpacePartner);  // the reader trims outer blanks
        } else if (NeedsCaret(b)) {
            out.append(kCaret).append(char(uint8_t(b + kCaretOffset)));
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray DecodeCaretText(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != kCaret || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        auto partner = static_cast<uint8_t>(text[++i]);
        if (partner >= 'a' && partner <= 'z')
            partner = uint8_t(partner - 'a' + 'A');
        out.append(char(uint8_t(partner - kCaretOffset)));
    }
    return out;
}

} // namespace tessel
