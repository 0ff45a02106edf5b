// Reading the language file: one entry per line, "number,text", comments after '*',
// and the PRIMARYFONT line.
#include "tessel/lang/MessageTable.h"
#include "tessel/lang/MessageSlots.h"
#include "tessel/lang/TextDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QStringView>
#include <limits>

namespace tessel {

namespace {

const QLatin1StringView kPrimaryFontKeyword("PRIMARYFONT");

bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

QStringView TrimLeft(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && IsBlankOrControl(s[i]))
        ++i;
    return s.mid(i);
}

QStringView Trim(QStringView s)
{
    s = TrimLeft(s);
    qsizetype end = s.size();
    while (end > 0 && IsBlankOrControl(s[end - 1]))
        --end;
    return s.left(end);
}

// A decimal integer and nothing else: an optional sign and digits, in 32-bit range.
bool ParseMessageNumber(QStringView field, int& number)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == u'+' || field[i] == u'-')) {
        negative = field[i] == u'-';
        ++i;
    }
    if (i == field.size())
        return false;
    long long value = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    number = static_cast<int>(value);
    return true;
}

void ReadPrimaryFont(QStringView line)
{
    QStringView name = TrimLeft(line.mid(kPrimaryFontKeyword.size()));
    if (name.startsWith(u'"'))
        name = name.mid(1);
    if (name.endsWith(u'"'))
        name.chop(1);
    SetMessageSlot(kPrimaryFontSlot, name.toString());
}

void ReadMessageLine(QStringView line)
{
    const qsizetype comma = line.indexOf(u',');
    if (comma < 0)
        return;
    int number = 0;
    if (!ParseMessageNumber(line.left(comma), number))
        return;
    const bool message = (number >= kFirstMessage && number <= kLastMessage)
                         || (number >= kFirstLaterMessage && number <= kLastLaterMessage);
    if (!message)
        return;
    // Quotes let a text keep its outer spaces; the text ends at the next quote.
    QStringView text = TrimLeft(line.mid(comma + 1));
    if (text.startsWith(u'"'))
        text = text.mid(1);
    const qsizetype quote = text.indexOf(u'"');
    if (quote >= 0)
        text = text.left(quote);
    SetMessageSlot(number, text.toString());
}

void ReadLanguageLine(QStringView raw)
{
    const QStringView line = Trim(raw);
    if (line.isEmpty() || line.startsWith(u'*'))
        return;
    if (line.startsWith(kPrimaryFontKeyword))
        ReadPrimaryFont(line);
    ReadMessageLine(line);
}

// The first `limit` characters of `line` (code points, a surrogate pair counting once);
// `cut` tells whether anything was left over.
QStringView FirstCharacters(QStringView line, int limit, bool& cut)
{
    qsizetype i = 0;
    int count = 0;
    while (i < line.size() && count < limit) {
        i += (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) ? 2 : 1;
        ++count;
    }
    cut = i < line.size();
    return line.left(i);
}

} // namespace

void LoadLanguageBytes(const QByteArray& bytes)
{
    ClearMessageTable();
    const QString text = DecodeLanguageBytes(bytes);
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != u'\n' && all[end] != u'\r')
            ++end;
        bool cut = false;
        ReadLanguageLine(FirstCharacters(all.mid(start, end - start), kMaxLanguageLineChars, cut));
        if (cut)
            return;  // a line too long ends the reading, as it always has
        start = end + 1;
    }
}

bool LoadLanguageFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    LoadLanguageBytes(bytes);
    return true;
}

} // namespace tessel
