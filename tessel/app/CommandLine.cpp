#include "tessel/app/CommandLine.h"

#include "tessel/platform/system/LongFileName.h"

namespace tessel {

QString JoinCommandLine(const QStringList& arguments)
{
    QString joined;
    for (const QString& argument : arguments)
        joined += argument + QLatin1Char(' ');
    return joined;
}

CommandLine ParseCommandLine(const QStringList& arguments)
{
    CommandLine result;
    const QString joined = JoinCommandLine(arguments);
    const qsizetype count = arguments.size();

    // The argument after an option; an option at the very end takes an empty value.
    auto valueAfter = [&](qsizetype& i) {
        ++i;
        return i < count ? arguments.at(i) : QString();
    };

    for (qsizetype i = 1; i < count; ++i) {
        const QString& argument = arguments.at(i);
        if (argument.compare(QLatin1String("-c"), Qt::CaseInsensitive) == 0) {
            result.cmdLineConfig = valueAfter(i);
        } else if (argument.compare(QLatin1String("-m"), Qt::CaseInsensitive) == 0) {
            result.cmdLineMachine = valueAfter(i);
        } else if (argument.compare(QLatin1String("-d"), Qt::CaseInsensitive) == 0) {
            result.shownCommandLines << joined;
            valueAfter(i); // the argument after -d is consumed and ignored
        } else {
            result.cmdLineFile = LongFileName(argument);
        }
    }
    return result;
}

} // namespace tessel
