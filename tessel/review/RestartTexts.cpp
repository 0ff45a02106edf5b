#include "tessel/review/RestartTexts.h"

#include <QStringList>

namespace tessel {

OperationLine RestartOperation(int startBlock, const QByteArray& downloadPrefix)
{
    const bool prefix = !downloadPrefix.isEmpty();
    if (startBlock != 0)
        return {prefix ? msg::DownloadPrefixAtBlock : msg::DownloadAtBlock, QString::number(startBlock)};
    return {prefix ? msg::DownloadWithPrefix : msg::Download, QString()};
}

QByteArray PrefixFromEditorText(const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The editor's own line and paragraph separators are line ends too.
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QStringList split = lines.split(QLatin1Char('\n'));
    if (split.last().isEmpty())
        split.removeLast();
    QByteArray prefix;
    for (const QString& line : split)
        prefix += line.toLatin1() + "\r\n";
    return prefix;
}

QString PrefixToEditorText(const QByteArray& prefix)
{
    QByteArray text = prefix;
    text.replace("\r\n", "\n");
    return QString::fromLatin1(text);
}

} // namespace tessel
