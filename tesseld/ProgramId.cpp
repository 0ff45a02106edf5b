#include "tesseld/ProgramId.h"

#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

namespace tessel {

namespace {

// Tape leader, a comment or two, then the program's first block: a name further down is a
// call or a comment, not the program's own.
constexpr int kOpeningLines = 8;

QString WithoutLeadingZeros(const QString& digits)
{
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

// A name that is all digits is the program's number.
ProgramId FromName(const QString& name)
{
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    if (digits.match(name).hasMatch())
        return {WithoutLeadingZeros(name), QString()};
    return {QString(), name};
}

ProgramId FromLine(const QString& line)
{
    // O1234, :1234 (the ISO tape's form), followed by anything but another digit.
    static const QRegularExpression number(QStringLiteral("^[Oo:](\\d{1,8})(?!\\d)"));
    // %_N_SHAFT_MPF: the name, then the program's type.
    static const QRegularExpression siemens(QStringLiteral("^%_N_(\\w+)_[A-Za-z]{3}\\b"));
    // 0 BEGIN PGM SHAFT MM: a block number may come first.
    static const QRegularExpression heidenhain(
        QStringLiteral("^(?:\\d+\\s+)?BEGIN\\s+PGM\\s+(\\S+)\\s+(?:MM|INCH)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = number.match(line); m.hasMatch())
        return {WithoutLeadingZeros(m.captured(1)), QString()};
    if (const QRegularExpressionMatch m = siemens.match(line); m.hasMatch())
        return FromName(m.captured(1));
    if (const QRegularExpressionMatch m = heidenhain.match(line); m.hasMatch())
        return FromName(m.captured(1));
    return {};
}

} // namespace

ProgramId FindProgramId(QByteArrayView opening)
{
    int lines = 0;
    qsizetype at = 0;
    while (at < opening.size() && lines < kOpeningLines) {
        qsizetype end = at;
        while (end < opening.size() && opening[end] != '\n' && opening[end] != '\r')
            ++end;
        const QString line = QString::fromLatin1(opening.sliced(at, end - at)).trimmed();
        at = end + 1;
        if (line.isEmpty())
            continue;
        ++lines;
        if (const ProgramId id = FromLine(line); id.Found())
            return id;
    }
    return {};
}

ProgramId ProgramIdOfNumberText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[Oo:]?(\\d{1,8})$"));
    if (const QRegularExpressionMatch m = number.match(text.trimmed()); m.hasMatch())
        return {WithoutLeadingZeros(m.captured(1)), QString()};
    return {};
}

ProgramId ProgramIdOfFileName(const QString& fileName)
{
    const QFileInfo file(fileName);
    const QString stem = file.suffix().isEmpty() ? file.fileName() : file.completeBaseName();
    if (const ProgramId id = ProgramIdOfNumberText(stem); id.Found())
        return id;
    return stem.isEmpty() ? ProgramId{} : ProgramId{QString(), stem};
}

} // namespace tessel
