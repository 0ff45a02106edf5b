/*
 * Runs the converter without its window, for scripts. A parser that knows the converter's options
 * first decides whether the arguments ask for this form. It then drives the same load, backup and
 * write steps the window uses, writing results and failures to the two given streams and mapping
 * each outcome to an exit code. Options is built on every parser, so both entry points recognise
 * the same names. RunCommandLine handles help and version first, then checks the argument
 * combination, reads the input, refuses a backup that would overwrite the input, writes, and only
 * then looks for a text configuration that would be read instead of the new file.
 */
#include "tesselconv/CommandLine.h"

#include "tesselconv/ConversionFiles.h"
#include "tesselconv/OutputPath.h"
#include "tesselconv/TextConfigAside.h"

#include <QCommandLineParser>

#include <algorithm>

namespace tesselconv {

namespace {

const QString kProgramName = QStringLiteral("tesselconv");

// Holds the option objects later passed to isSet. Constructing it registers all of them with the
// given parser, so it must be built before parse is called.
struct Options {
    QCommandLineOption input{QStringLiteral("input"),
                             QStringLiteral("The release-2 configuration file to convert, usually zencomm.cfg."),
                             QStringLiteral("file")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("The new file. Default: tessel.cfg where Tessel reads it."),
                              QStringLiteral("file")};
    QCommandLineOption backup{QStringLiteral("backup"),
                              QStringLiteral("Keep an existing output file as a .cfgbak copy (the default).")};
    QCommandLineOption noBackup{QStringLiteral("no-backup"),
                                QStringLiteral("Replace an existing output file without a copy.")};
    QCommandLineOption moveTextConfig{
        QStringLiteral("move-text-config"),
        QStringLiteral("Move a text configuration Tessel would read instead of the new file "
                       "(tessel.tesselcfg) aside as .bak.")};
    QCommandLineOption help;
    QCommandLineOption version;

    // The parser knows every option, Qt's help and version options included.
    explicit Options(QCommandLineParser& parser)
        : help(parser.addHelpOption())
        , version(parser.addVersionOption())
    {
        // In this mode a one-dash word such as -input is taken as the long option --input rather
        // than as a cluster of single letters.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(
            QStringLiteral("Converts a release-2 configuration file into the configuration file\n"
                           "Tessel reads. Without options the conversion window opens; it takes\n"
                           "Qt's own options, such as -platform offscreen. With --input the file\n"
                           "is converted without a window: the count goes to standard output, a\n"
                           "failure to standard error."));
        parser.addOptions({input, output, backup, noBackup, moveTextConfig});
    }
};

QString Usage()
{
    return QStringLiteral("Usage: tesselconv --input FILE [--output FILE] [--backup | --no-backup]"
                          " [--move-text-config]\n"
                          "Without options the conversion window opens; tesselconv --help describes "
                          "the options.");
}

// Qt's help begins with the name the program was started by (a whole path from a script).
QString HelpText(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    // Only the first line, which holds the path the program was started by, is replaced with the
    // fixed program name; everything from the first line break on is kept.
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: ") + kProgramName + QStringLiteral(" [options]") + text.mid(lineEnd);
}

} // namespace

bool WantsCommandLine(const QStringList& arguments)
{
    // This parser is separate from the one in RunCommandLine because it only has to decide which
    // form runs. Its parse errors are never shown.
    QCommandLineParser parser;
    const Options options(parser);
    // A wrong option is told by the form chosen; here only the names count.
    (void)parser.parse(arguments);
    // Any recognised option, help and version included, selects the command-line form.
    if (!parser.optionNames().isEmpty())
        return true;
    // Failing that, any later argument starting with two dashes selects it, even an unknown one,
    // so that RunCommandLine can report the bad option. The program path at index 0 is skipped,
    // and min keeps begin() + 1 in range for an empty list.
    return std::any_of(arguments.begin() + std::min<qsizetype>(1, arguments.size()), arguments.end(),
                       [](const QString& argument) { return argument.startsWith(QLatin1String("--")); });
}

int RunCommandLine(const QStringList& arguments, const QString& programPath, QTextStream& out,
                   QTextStream& err, const QString& userFolder)
{
    QCommandLineParser parser;
    const Options options(parser);
    if (!parser.parse(arguments)) {
        err << parser.errorText() << '\n' << Usage() << '\n';
        return kExitUsage;
    }
    // --help-all would add Qt's own options, which only the window takes; the description
    // names them.
    if (parser.isSet(options.help) || parser.isSet(QStringLiteral("help-all"))) {
        out << HelpText(parser);
        return kExitConverted;
    }
    if (parser.isSet(options.version)) {
        out << kProgramName << ' ' << QStringLiteral(TESSEL_VERSION) << '\n';
        return kExitConverted;
    }
    // One check covers every usage fault: stray positional words, a missing or empty --input, both
    // backup options together, or --output given an empty value. For example, --backup --no-backup
    // exits with 2 before any file is touched.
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
        // A damaged file exits with 1; a file that cannot be opened or holds no machine exits with
        // 3.
        return input.status == InputStatus::Unreadable ? kExitDamagedInput : kExitInputNotConverted;
    }
    // Keeping a backup is the default and only --no-backup turns it off, so --backup is accepted
    // but changes nothing.
    const bool keepBackup = !parser.isSet(options.noBackup);
    // This is checked before anything is written, so the release-2 file is never replaced by the
    // backup of the old output.
    if (keepBackup && BackupWouldReplaceInput(inputPath, outputPath)) {
        err << BackupOverInputText(inputPath) << '\n';
        return kExitWriteFailed;
    }
    const ConversionOutcome outcome = WriteConversion(input.records, outputPath, keepBackup);
    if (!outcome.written) {
        err << outcome.failure << '\n';
        return kExitWriteFailed;
    }
    // The count is printed only once the new file has been written.
    out << ConvertedCountText(outcome.converted) << '\n';

    // An empty result means no text configuration would be read in place of the new file, so the
    // run ends with 0.
    const QString textConfig = TextConfigInTheWay(outputPath, programPath, userFolder);
    if (textConfig.isEmpty())
        return kExitConverted;
    // Without --move-text-config the shadowing file is only named in a warning, and the exit code
    // stays 0.
    if (!parser.isSet(options.moveTextConfig)) {
        err << TextConfigWarning(textConfig, outputPath) << '\n';
        return kExitConverted;
    }
    QString reason;
    if (!MoveTextConfigAside(textConfig, &reason)) {
        err << TextConfigMoveFailureText(textConfig, reason) << '\n';
        // The new file was written, but the text configuration still sits where it was.
        return kExitTextConfigKept;
    }
    out << TextConfigMovedText(textConfig) << '\n';
    return kExitConverted;
}

} // namespace tesselconv
