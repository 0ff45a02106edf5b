#include "tessel/transfer/ProgramCheckText.h"

#include "tessel/transfer/ProgramCheckMessages.h"

#include <QStringList>

namespace tessel {

namespace {

// Each character as it can be told apart: printable ones as they are, the rest by code.
QString Characters(const QByteArray& sample)
{
    QStringList shown;
    for (char ch : sample) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F)
            shown << QString(QLatin1Char(ch));
        else
            shown << QStringLiteral("0x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return shown.join(QLatin1Char(' '));
}

QString EobName(const QByteArray& eob)
{
    return eob == "\r\n" ? QStringLiteral("CR LF") : eob == "\r" ? QStringLiteral("CR") : QStringLiteral("LF");
}

QString Needed(ControlBlockEnd end)
{
    return end == ControlBlockEnd::CrLf ? QStringLiteral("CR LF") : QStringLiteral("LF");
}

} // namespace

QString FindingText(const ProgramFinding& f, const ProgramRules& rules)
{
    switch (f.kind) {
    case FindingKind::NotAscii: return Text(msg::FindingNotAscii).arg(Characters(f.sample));
    case FindingKind::Tab: return Text(msg::FindingTab);
    case FindingKind::Lowercase: return Text(msg::FindingLowercase).arg(Characters(f.sample));
    case FindingKind::OutsideCharacters: return Text(msg::FindingOutside).arg(Characters(f.sample));
    case FindingKind::NoPercentAtStart: return Text(msg::FindingNoPercentAtStart);
    case FindingKind::NoPercentAtEnd: return Text(msg::FindingNoPercentAtEnd);
    case FindingKind::SecondPercent: return Text(msg::FindingSecondPercent);
    case FindingKind::ProgramNumber:
        return Text(msg::FindingProgramNumber).arg(QString::fromLatin1(f.sample), rules.programNumberText);
    case FindingKind::LongBlock: return Text(msg::FindingLongBlock).arg(f.length).arg(rules.blockLimit);
    case FindingKind::EndOfBlockSetting:
        return Text(msg::FindingEndOfBlockSetting).arg(EobName(f.sample), Needed(rules.blockEnd));
    case FindingKind::SemicolonEndOfBlock: return Text(msg::FindingSemicolon);
    }
    return QString();
}

QString ProgramCheckReport(const ProgramCheckResult& result, const ProgramRules& rules, int listed)
{
    if (result.failure)
        return Text(msg::CheckUnreadable).arg(result.failure->file, result.failure->reason);
    if (result.Clean())
        return Text(msg::CheckClean);
    QStringList lines{Text(msg::CheckFindings)};
    int shown = 0;
    for (const ProgramFinding& f : result.findings) {
        if (shown == listed)
            break;
        const QString where = f.block == 0 ? Text(msg::PageDataSpecifications) + QLatin1Char(':')
                                           : Text(msg::BlockLabel) + QLatin1Char(' ') + QString::number(f.block);
        lines << where + QStringLiteral("  ") + FindingText(f, rules);
        ++shown;
    }
    if (result.findingCount > shown)
        lines << Text(msg::MoreFindings).arg(result.findingCount - shown);
    return lines.join(QLatin1Char('\n'));
}

} // namespace tessel
