#include "tesselconv/CommandLine.h"

#include "tesselconv/ConversionFiles.h"
#include "tesselconv/OutputPath.h"

#include <QCommandLineParser>

namespace tesselconv {

namespace {

struct Options {
    QCommandLineOption input{QStringLiteral("input"),
                             QStringLiteral("The release-2 configuration file (zencomm.cfg)."),
                             QStringLiteral("file")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("The new file (default: tessel.cfg where Tessel reads it)."),
                              QStringLiteral("file")};
    QCommandLineOption backup{QStringLiteral("backup"),
                              QStringLiteral("Keep an existing output as .cfgbak (the default).")};
    QCommandLineOption noBackup{QStringLiteral("no-backup"),
                                QStringLiteral("Replace an existing output without a copy.")};
};

QString Usage()
{
    return QStringLiteral("Usage: tesselconv --input FILE [--output FILE] [--backup | --no-backup]\n"
                          "Without options the conversion window opens.");
}

} // namespace

bool WantsCommandLine(const QStringList& arguments)
{
    return arguments.size() > 1;
}

int RunCommandLine(const QStringList& arguments, const QString& programPath, QTextStream& out,
                   QTextStream& err, const QString& userFolder)
{
    Options options;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({options.input, options.output, options.backup, options.noBackup});
    if (!parser.parse(arguments)) {
        err << parser.errorText() << '\n' << Usage() << '\n';
        return kExitUsage;
    }
    if (!parser.positionalArguments().isEmpty() || !parser.isSet(options.input)
        || parser.value(options.input).isEmpty()
        || (parser.isSet(options.backup) && parser.isSet(options.noBackup))
        || (parser.isSet(options.output) && parser.value(options.output).isEmpty())) {
        err << Usage() << '\n';
        return kExitUsage;
    }

    const QString inputPath = parser.value(options.input);
    const QString outputPath = parser.isSet(options.output)
        ? parser.value(options.output)
        : DefaultOutputPath(programPath, userFolder);

    const InputFile input = LoadRelease2File(inputPath);
    if (input.status != InputStatus::Read) {
        err << InputFailureText(input, inputPath) << '\n';
        return input.status == InputStatus::Unreadable ? kExitDamagedInput : kExitInputNotConverted;
    }
    const bool keepBackup = !parser.isSet(options.noBackup);
    if (keepBackup && BackupWouldReplaceInput(inputPath, outputPath)) {
        err << BackupOverInputText(inputPath) << '\n';
        return kExitWriteFailed;
    }
    const ConversionOutcome outcome = WriteConversion(input.records, outputPath, keepBackup);
    if (!outcome.written) {
        err << outcome.failure << '\n';
        return kExitWriteFailed;
    }
    out << ConvertedCountText(outcome.converted) << '\n';
    return kExitConverted;
}

} // namespace tesselconv
