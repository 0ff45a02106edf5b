#include "tessel/review/NcBlock.h"

namespace tessel {

namespace {

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsLetter(char c)
{
    c = Upper(c);
    return c >= 'A' && c <= 'Z';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The index after a bracketed expression that opens at `i`, nested brackets included.
qsizetype SkipBrackets(QByteArrayView line, qsizetype i)
{
    int depth = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == '[')
            ++depth;
        else if (line[i] == ']' && --depth == 0)
            return i + 1;
    }
    return i;
}

// The index after a macro variable at `i` ("#101", "#[#1+1]").
qsizetype SkipVariable(QByteArrayView line, qsizetype i)
{
    ++i;   // the '#'
    if (i < line.size() && line[i] == '[')
        return SkipBrackets(line, i);
    while (i < line.size() && IsDigit(line[i]))
        ++i;
    return i;
}

} // namespace

QByteArray NcWord::Text() const
{
    return QByteArray(1, letter) + value.toByteArray();
}

int NcWord::Code() const
{
    int whole = 0;
    qsizetype i = 0;
    if (value.isEmpty())
        return -1;
    for (; i < value.size() && IsDigit(value[i]); ++i) {
        whole = whole * 10 + (value[i] - '0');
        if (whole > 100000)
            return -1;
    }
    int tenth = 0;
    if (i < value.size() && value[i] == '.') {
        ++i;
        if (i < value.size() && IsDigit(value[i]))
            tenth = value[i++] - '0';
        while (i < value.size() && IsDigit(value[i]))
            ++i;
    }
    return i == value.size() ? whole * 10 + tenth : -1;
}

qint64 NcWord::Integer() const
{
    if (value.isEmpty())
        return -1;
    qint64 n = 0;
    for (const char c : value) {
        if (!IsDigit(c) || n > (qint64(1) << 50))
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

const NcWord* NcBlock::Find(char letter) const
{
    for (const NcWord& word : words) {
        if (word.letter == letter)
            return &word;
    }
    return nullptr;
}

bool NcBlock::Has(char letter, int code) const
{
    for (const NcWord& word : words) {
        if (word.letter == letter && word.Code() == code)
            return true;
    }
    return false;
}

void ReadNcBlock(QByteArrayView line, NcBlock& block)
{
    block.words.clear();
    block.optional = false;
    block.macro.clear();
    const auto noteMacro = [&](qsizetype from, qsizetype to) {
        if (block.macro.isEmpty())
            block.macro = line.sliced(from, to - from).toByteArray().toUpper();
    };

    qsizetype i = 0;
    const qsizetype n = line.size();
    bool first = true;   // nothing but blanks and tape marks so far
    while (i < n) {
        const char c = line[i];
        if (IsBlank(c) || c == '%') {
            ++i;
            continue;
        }
        if (c == '(') {
            while (i < n && line[i] != ')')
                ++i;
            ++i;
        } else if (c == ';') {
            break;
        } else if (c == '/') {
            // "/" or "/n" ahead of the words is block delete; elsewhere it is skipped.
            block.optional = block.optional || first;
            ++i;
            if (first)
                while (i < n && IsDigit(line[i]))
                    ++i;
            continue;
        } else if (c == '#') {
            const qsizetype end = SkipVariable(line, i);
            noteMacro(i, end);
            i = end;
        } else if (c == '[') {
            const qsizetype end = SkipBrackets(line, i);
            noteMacro(i, end);
            i = end;
        } else if (IsLetter(c)) {
            const qsizetype start = i++;
            if (i < n && IsLetter(line[i])) {
                // Letters that follow each other are a macro statement's word (IF, GOTO,
                // WHILE, END); the number after it belongs to the statement.
                while (i < n && IsLetter(line[i]))
                    ++i;
                noteMacro(start, i);
                while (i < n && (IsDigit(line[i]) || IsBlank(line[i])))
                    ++i;
            } else {
                while (i < n && IsBlank(line[i]))
                    ++i;
                if (i < n && (line[i] == '#' || line[i] == '[')) {
                    const qsizetype end = line[i] == '#' ? SkipVariable(line, i) : SkipBrackets(line, i);
                    noteMacro(start, end);
                    i = end;
                } else {
                    const qsizetype valueStart = i;
                    if (i < n && (line[i] == '+' || line[i] == '-'))
                        ++i;
                    bool digits = false;
                    while (i < n && (IsDigit(line[i]) || line[i] == '.')) {
                        digits = digits || IsDigit(line[i]);
                        ++i;
                    }
                    if (digits)
                        block.words.push_back({Upper(c), line.sliced(valueStart, i - valueStart)});
                }
            }
        } else {
            ++i;   // '=', ',' and the like: nothing the restart reads
        }
        first = false;
    }
}

} // namespace tessel
