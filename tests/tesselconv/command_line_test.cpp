// The converter's command-line form: the same conversion, answers on standard output or
// error, and an exit code a script can test.

#include "FileHelpers.h"
#include "Release2Bytes.h"

#include "tesselconv/BinaryConfigWriter.h"
#include "tesselconv/CommandLine.h"
#include "tesselconv/ConvertedMachine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tesselconv;
using testfiles::Read;
using testfiles::Write;

namespace {

// Each test gets a fresh temporary folder holding the release-2 input. Run captures standard
// output and error as strings.
class ConvCommandLine : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString out;
    QString err;

    void SetUp() override
    {
        // The input is the terminal entry plus three machines, one of them deleted.
        ASSERT_TRUE(Write(Path("zencomm.cfg"), release2::FileBytes(release2::ShopWithADeletedMachine())));
    }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    // Run clears out and err first, so each check sees only the latest run. It puts the program
    // name in front as the first argument. It also passes a program path under bin and a user
    // folder, both inside the temporary folder, so default output locations never leave it.
    int Run(const QStringList& options)
    {
        out.clear();
        err.clear();
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        return RunCommandLine(QStringList{"tesselconv"} + options, Path("bin/tesselconv"), outStream,
                              errStream, Path("user"));
    }
    // This gives the bytes a conversion of the SetUp input must produce, built with the library's
    // own convert and format functions.
    static QByteArray Converted()
    {
        return FormatBinaryConfig(ConvertRecords(release2::ShopWithADeletedMachine()).machines);
    }
};

} // namespace

// Qt's own options are the window's: they leave the choice to the converter's options.
TEST(ConvCommandLineForm, OnlyTheConvertersOwnOptionsChooseIt)
{
    // Each case pairs the arguments after the program name with whether the command-line form must
    // be chosen. Qt-only options give false. Any converter option, in either dash form, gives
    // true, and so does a misspelt one.
    const std::pair<QStringList, bool> cases[] = {
        {{}, false},
        {{"-platform", "offscreen"}, false},
        {{"-style", "fusion", "-platform", "offscreen", "-reverse"}, false},
        {{"--input", "a"}, true},
        {{"-input", "a"}, true},
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--help-all"}, true},
        {{"--version"}, true},
        {{"-v"}, true},
        {{"-platform", "offscreen", "--help"}, true},
        {{"--inptu", "a"}, true},  // a misspelt option is told so, with or without a display
    };
    for (const auto& [arguments, wanted] : cases)
        EXPECT_EQ(WantsCommandLine(QStringList{"tesselconv"} + arguments), wanted)
            << arguments.join(' ').toStdString();
}

// Every option is listed with what it does; help and version end with 0 and convert nothing.
TEST_F(ConvCommandLine, HelpDescribesEveryOptionAndVersionNamesTheRelease)
{
    // All three help spellings end with the same code as a successful conversion and print nothing
    // on error.
    for (const char* help : {"--help", "-h", "--help-all"}) {
        EXPECT_EQ(Run({help}), kExitConverted) << help;
        EXPECT_TRUE(err.isEmpty()) << help;
        EXPECT_TRUE(out.startsWith("Usage: tesselconv [options]\n")) << out.toStdString();
        for (const char* option : {"--input <file>", "--output <file>", "--backup", "--no-backup",
                                   "--move-text-config", "--help", "--version"}) {
            // "  -h, --help  Displays ...": the names, then at least a few words.
            const QRegularExpression line("^  (-\\w, )?" + QRegularExpression::escape(option) + "  +\\S.{10,}$",
                                          QRegularExpression::MultilineOption);
            // MultilineOption lets ^ and $ match at each line, so each option must sit on a help
            // line of its own.
            EXPECT_TRUE(line.match(out).hasMatch()) << help << " describes no " << option << "\n"
                                                    << out.toStdString();
        }
    }
    for (const char* version : {"--version", "-v"}) {
        EXPECT_EQ(Run({version}), kExitConverted) << version;
        // The version output is exactly one line: the program name and three dotted numbers.
        EXPECT_TRUE(QRegularExpression("^tesselconv \\d+\\.\\d+\\.\\d+\n$").match(out).hasMatch())
            << out.toStdString();
    }
    // Neither help nor version may write an output, beside the program or in the user folder.
    EXPECT_FALSE(QFileInfo::exists(Path("bin/tessel.cfg")));
    EXPECT_FALSE(QFileInfo::exists(Path("user/tessel.cfg")));
}

TEST_F(ConvCommandLine, ConvertsAndPrintsTheCount)
{
    EXPECT_EQ(Run({"--input", Path("zencomm.cfg"), "--output", Path("tessel.cfg")}), kExitConverted);
    // The terminal entry is counted and the deleted machine is not, which gives 3.
    EXPECT_EQ(out, "3 entries were converted.\n");
    EXPECT_TRUE(err.isEmpty());
    EXPECT_EQ(Read(Path("tessel.cfg")), Converted());
}

TEST_F(ConvCommandLine, WithoutOutputTheFileGoesWhereTheWindowProposesIt)
{
    // Once the folder beside the program exists and is writable, the default output goes there
    // instead of the user folder.
    ASSERT_TRUE(QDir().mkpath(Path("bin")));
    EXPECT_EQ(Run({"--input", Path("zencomm.cfg")}), kExitConverted);
    EXPECT_EQ(Read(Path("bin/tessel.cfg")), Converted());
}

TEST_F(ConvCommandLine, AnExistingOutputIsKeptUnlessNoBackupIsAsked)
{
    struct Case {
        QStringList option;
        QByteArray backupAfter;
    };
    // With no option and with --backup, the old output replaces the older backup. With
    // --no-backup, the older backup stays as it was.
    const Case cases[] = {
        {{}, "old output"},
        {{"--backup"}, "old output"},
        {{"--no-backup"}, "older backup"},
    };
    for (const Case& c : cases) {
        // Both files are rewritten each round, so every case starts from the same state.
        ASSERT_TRUE(Write(Path("tessel.cfg"), "old output"));
        ASSERT_TRUE(Write(Path("tessel.cfgbak"), "older backup"));
        EXPECT_EQ(Run(QStringList{"--input", Path("zencomm.cfg"), "--output", Path("tessel.cfg")} + c.option),
                  kExitConverted) << c.option.join(' ').toStdString();
        EXPECT_EQ(Read(Path("tessel.cfg")), Converted());
        EXPECT_EQ(Read(Path("tessel.cfgbak")), c.backupAfter) << c.option.join(' ').toStdString();
    }
}

TEST_F(ConvCommandLine, EveryFailureHasItsExitCodeAndWritesNothing)
{
    // Dropping the last byte cuts the final record short, which must be reported as damaged input.
    ASSERT_TRUE(Write(Path("damaged.cfg"), release2::FileBytes(release2::ShopWithADeletedMachine()).chopped(1)));
    // A file with only the terminal entry, or with the terminal plus a deleted machine, has no
    // machine to convert.
    ASSERT_TRUE(Write(Path("terminal.cfg"), release2::FileBytes({release2::Terminal()})));
    // A regular file where a folder would have to be makes any output inside it unwritable.
    ASSERT_TRUE(Write(Path("plainfile"), "x"));
    ASSERT_TRUE(Write(Path("deleted.cfg"), release2::FileBytes({release2::Terminal(), release2::Machine('?', "Old mill")})));
    const QString output = Path("tessel.cfg");
    struct Case {
        QStringList arguments;
        int exitCode;
        QString errorStart;
    };
    // Open and write failures go on with a reason in parentheses, so only the text before it is
    // matched. The usage cases are --output without --input, --backup together with --no-backup, a
    // stray argument and an unknown option, named without its dashes.
    const Case cases[] = {
        {{"--input", Path("damaged.cfg"), "--output", output}, kExitDamagedInput,
         "Error reading input file. Conversion can not be performed."},
        {{"--input", Path("missing.cfg"), "--output", output}, kExitInputNotConverted,
         "The input file " + Path("missing.cfg") + " could not be opened ("},
        {{"--input", Path("terminal.cfg"), "--output", output}, kExitInputNotConverted,
         "The input file " + Path("terminal.cfg") + " holds no machine"},
        {{"--input", Path("deleted.cfg"), "--output", output}, kExitInputNotConverted,
         "The input file " + Path("deleted.cfg") + " holds no machine"},
        {{"--input", Path("zencomm.cfg"), "--output", Path("plainfile/tessel.cfg")}, kExitWriteFailed,
         "The new file " + Path("plainfile/tessel.cfg") + " could not be written ("},
        {{"--output", output}, kExitUsage, "Usage: tesselconv"},
        {{"--input"}, kExitUsage, "Missing value after '--input'."},
        {{"--input", Path("zencomm.cfg"), "--backup", "--no-backup"}, kExitUsage, "Usage: tesselconv"},
        {{"--input", Path("zencomm.cfg"), "extra"}, kExitUsage, "Usage: tesselconv"},
        {{"--input", Path("zencomm.cfg"), "--quiet"}, kExitUsage, "Unknown option 'quiet'."},
    };
    // All cases share one output path, so a case that wrongly wrote it would also be caught by the
    // existence check.
    for (const Case& c : cases) {
        const QString shown = c.arguments.join(' ');
        EXPECT_EQ(Run(c.arguments), c.exitCode) << shown.toStdString();
        EXPECT_TRUE(err.startsWith(c.errorStart)) << shown.toStdString() << "\n" << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << shown.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output)) << shown.toStdString();
    }
}

// Tessel's text file beside the output would be read instead of it: a warning names both,
// and --move-text-config moves the text file aside. The conversion is done either way.
TEST_F(ConvCommandLine, ATextConfigurationTesselWouldReadFirstIsNamedOrMovedAside)
{
    ASSERT_TRUE(QDir().mkpath(Path("bin")));
    const QString output = Path("bin/tessel.cfg");
    // This is the text configuration beside the output that Tessel reads before the binary file.
    const QString text = Path("bin/tessel.tesselcfg");
    struct Case {
        const char* what;
        QStringList option;
        int exitCode;
        QString outAfterCount;
        QString err;
        bool textStays;
    };
    // "warned": the conversion succeeds, the warning goes to standard error and the text file
    // stays. "moved": the move is reported on standard output after the count, and error stays
    // empty.
    const Case cases[] = {
        {"warned", {}, kExitConverted, "",
         "Warning: Tessel reads the text configuration " + text + " before " + output + ", so it will not "
         "show the converted machines while that file is there. --move-text-config moves it aside as "
         + text + ".bak.\n", true},
        {"moved", {"--move-text-config"}, kExitConverted,
         "The text configuration " + text + " was moved aside as " + text + ".bak.\n", "", false},
    };
    for (const Case& c : cases) {
        // The text file is recreated each round because the "moved" case renames it.
        ASSERT_TRUE(Write(text, "[Terminal]\r\n"));
        EXPECT_EQ(Run(QStringList{"--input", Path("zencomm.cfg"), "--output", output} + c.option), c.exitCode) << c.what;
        EXPECT_EQ(out, "3 entries were converted.\n" + c.outAfterCount) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(Read(output), Converted()) << c.what;
        EXPECT_EQ(QFileInfo::exists(text), c.textStays) << c.what;
        // The text content must survive, either in place or under the .bak name.
        EXPECT_EQ(Read(c.textStays ? text : text + ".bak"), "[Terminal]\r\n") << c.what;
    }

    // The copy's name is taken by a folder: converted, the text file stays, and the code says so.
    ASSERT_TRUE(Write(text, "[Terminal]\r\n"));
    // The .bak left by the "moved" case is replaced by a folder, so the rename must fail.
    ASSERT_TRUE(QFile::remove(text + ".bak"));
    ASSERT_TRUE(QDir().mkpath(text + ".bak/inside"));
    // The output is still written; the separate exit code tells a script the text file is still in
    // the way.
    EXPECT_EQ(Run({"--input", Path("zencomm.cfg"), "--output", output, "--move-text-config"}), kExitTextConfigKept);
    EXPECT_EQ(out, "3 entries were converted.\n");
    EXPECT_TRUE(err.startsWith("The text configuration " + text + " could not be moved aside (")) << err.toStdString();
    EXPECT_TRUE(QFileInfo(text).isFile());

    // Nothing in the way: nothing said, nothing moved.
    ASSERT_TRUE(QFile::remove(text));
    // With no text file, --move-text-config does nothing and prints nothing extra.
    EXPECT_EQ(Run({"--input", Path("zencomm.cfg"), "--output", output, "--move-text-config"}), kExitConverted);
    EXPECT_EQ(out, "3 entries were converted.\n");
    EXPECT_TRUE(err.isEmpty());
}

// The backup of the output would land on the input itself: refused, both files as they were;
// without a backup nothing is lost and the conversion goes on.
TEST_F(ConvCommandLine, ABackupThatWouldReplaceTheInputIsRefused)
{
    // The input is named old.cfgbak, which is exactly the backup name for old.cfg, so backing up
    // the output would overwrite the input.
    const QByteArray release2 = Read(Path("zencomm.cfg"));
    ASSERT_TRUE(Write(Path("old.cfgbak"), release2));
    ASSERT_TRUE(Write(Path("old.cfg"), "current configuration"));
    // The run is refused as a write failure before either file is touched.
    EXPECT_EQ(Run({"--input", Path("old.cfgbak"), "--output", Path("old.cfg")}), kExitWriteFailed);
    EXPECT_TRUE(err.startsWith("The backup would replace the input file " + Path("old.cfgbak"))) << err.toStdString();
    EXPECT_EQ(Read(Path("old.cfgbak")), release2);
    EXPECT_EQ(Read(Path("old.cfg")), "current configuration");

    // With no backup asked, the input is never in the way, so the output is replaced.
    EXPECT_EQ(Run({"--input", Path("old.cfgbak"), "--output", Path("old.cfg"), "--no-backup"}), kExitConverted);
    EXPECT_EQ(Read(Path("old.cfgbak")), release2);
    EXPECT_EQ(Read(Path("old.cfg")), Converted());
}
