#include "tessel/transfer/CodeTable.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace tessel {

namespace {

struct EiaCode {
    char ascii;
    std::uint8_t code;
};

// RS-244 punches: digits and letters as on the tape, CR and LF both as end of block.
constexpr EiaCode kBuiltInCodes[] = {
    {'\t', 0x3E}, {'\n', 0x80}, {'\r', 0x80}, {' ', 0x10}, {'#', 0x5B}, {'$', 0x80},
    {'%', 0x0B},  {'+', 0x70},  {'-', 0x40},  {'.', 0x6B}, {'/', 0x31},
    {'0', 0x20}, {'1', 0x01}, {'2', 0x02}, {'3', 0x13}, {'4', 0x04},
    {'5', 0x15}, {'6', 0x16}, {'7', 0x07}, {'8', 0x08}, {'9', 0x19},
    {'A', 0x61}, {'B', 0x62}, {'C', 0x73}, {'D', 0x64}, {'E', 0x75}, {'F', 0x76},
    {'G', 0x67}, {'H', 0x68}, {'I', 0x79},
    {'J', 0x51}, {'K', 0x52}, {'L', 0x43}, {'M', 0x54}, {'N', 0x45}, {'O', 0x46},
    {'P', 0x57}, {'Q', 0x58}, {'R', 0x49},
    {'S', 0x32}, {'T', 0x23}, {'U', 0x34}, {'V', 0x25}, {'W', 0x26}, {'X', 0x37},
    {'Y', 0x38}, {'Z', 0x29},
};

// A translation value holds at most this many characters after the comma.
constexpr qsizetype kValueWidth = 5;

QByteArrayView Trimmed(QByteArrayView text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// A decimal integer with an optional sign, nothing else; nullopt when the text is not one.
// Values beyond any table index saturate rather than wrap.
std::optional<long long> Decimal(QByteArrayView text)
{
    text = Trimmed(text);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    constexpr long long kSaturated = 1LL << 40;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = std::min(kSaturated, value * 10 + (c - '0'));
    }
    return negative ? -value : value;
}

} // namespace

CodeTable BuiltInCodeTable()
{
    CodeTable table;
    table.fill(kEiaNoCode);
    for (const EiaCode& entry : kBuiltInCodes)
        table[static_cast<unsigned char>(entry.ascii)] = entry.code;
    return table;
}

void ApplyTranslationLine(CodeTable& table, QByteArrayView line)
{
    if (line.isEmpty() || line.startsWith("**"))
        return;
    const qsizetype comma = line.indexOf(',');
    if (comma < 0)
        return;
    const QByteArrayView key = Trimmed(line.first(comma));
    if (key.isEmpty())
        return;

    long long index;
    if (key.size() > 1 && key.front() == 'D')
        index = Decimal(key.sliced(1)).value_or(0);   // D65: the entry by its number
    else
        index = static_cast<unsigned char>(key.front());   // A: the entry of that character
    if (index < 0 || index > 255)
        return;

    const QByteArrayView value = line.sliced(comma + 1).first(std::min(kValueWidth, line.size() - comma - 1));
    table[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(Decimal(value).value_or(0) & 0xFF);
}

void ApplyTranslationText(CodeTable& table, QByteArrayView text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        ApplyTranslationLine(table, text.sliced(start, end - start));
        start = end + 1;
    }
}

CodeTable BuildCodeTable(const QString& translationPath)
{
    CodeTable table = BuiltInCodeTable();
    QFile file(translationPath);
    if (!translationPath.isEmpty() && file.open(QIODevice::ReadOnly))
        ApplyTranslationText(table, file.readAll());
    return table;
}

EiaDecodeTable EiaToAsciiTable(const CodeTable& table)
{
    EiaDecodeTable decode;
    decode.fill(-1);
    // Downwards, so that of several characters with one code the lowest wins.
    for (int c = 255; c >= 0; --c)
        decode[table[static_cast<std::size_t>(c)]] = static_cast<std::int16_t>(c);
    decode[kEiaEndOfBlock] = '\n';
    decode[kEiaBlankTape] = -1;
    decode[kEiaNoCode] = -1;
    return decode;
}

qsizetype DecodeEia(char* data, qsizetype length, const EiaDecodeTable& decode)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const std::int16_t ascii = decode[static_cast<unsigned char>(data[i])];
        if (ascii >= 0)
            data[kept++] = static_cast<char>(ascii);
    }
    return kept;
}

} // namespace tessel
