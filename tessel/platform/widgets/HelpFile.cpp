#include "tessel/platform/widgets/HelpFile.h"

#include <QRegularExpression>

namespace tessel {

namespace {

// "[<number>] title" — a number in brackets at the very start of the line.
bool ParseHeader(const QString& line, int& context, QString& title)
{
    static const QRegularExpression header(QStringLiteral("^\\[(\\d{1,6})\\]\\s*(.*)$"));
    const QRegularExpressionMatch match = header.match(line);
    if (!match.hasMatch())
        return false;
    context = match.captured(1).toInt();
    title = match.captured(2).trimmed();
    return true;
}

void Finish(std::vector<HelpTopic>& topics, HelpTopic& topic)
{
    while (topic.text.endsWith(QLatin1Char('\n')))
        topic.text.chop(1);
    for (HelpTopic& existing : topics) {
        if (existing.context == topic.context) {
            existing = topic;
            return;
        }
    }
    topics.push_back(topic);
}

} // namespace

std::vector<HelpTopic> ParseHelpFile(const QByteArray& content)
{
    std::vector<HelpTopic> topics;
    QString text = QString::fromUtf8(content);
    text.remove(QLatin1Char('\r'));
    const QStringList lines = text.split(QLatin1Char('\n'));

    bool inTopic = false;
    HelpTopic current;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('*')))
            continue;
        int context = 0;
        QString title;
        if (ParseHeader(line, context, title)) {
            if (inTopic)
                Finish(topics, current);
            current = HelpTopic{context, title, QString()};
            inTopic = true;
            continue;
        }
        if (!inTopic)
            continue;
        if (current.text.isEmpty() && line.trimmed().isEmpty())
            continue;
        current.text += line + QLatin1Char('\n');
    }
    if (inTopic)
        Finish(topics, current);
    return topics;
}

const HelpTopic* FindHelpTopic(const std::vector<HelpTopic>& topics, int context)
{
    for (const HelpTopic& topic : topics)
        if (topic.context == context)
            return &topic;
    return nullptr;
}

} // namespace tessel
