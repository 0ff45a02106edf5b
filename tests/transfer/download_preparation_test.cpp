// The prepared file as a whole: leader, prefix, blocks from the restart line, trailer, EIA,
// and what the operator is told when a file cannot be read or written.

#include "tessel/transfer/DownloadPreparation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace tessel;

namespace {

// Each test owns a temporary folder holding the source program and the prepared file; every
// Prepare rewrites the source before preparing it.
class PrepareDownloadTest : public ::testing::Test {
protected:
    QString Source(const QByteArray& content)
    {
        const QString path = dir_.filePath("program.nc");
        QFile file(path);
        // The QFile closes when it goes out of scope, so the content is on disk before preparation
        // reads it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    QByteArray Prepared() const
    {
        QFile file(preparedPath_);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    PreparationResult Prepare(const MachineConfig& machine, const QByteArray& program,
                              const RestartSettings& restart = {}, const CodeTable& table = BuiltInCodeTable())
    {
        const PreparationResult result = PrepareDownloadFile(machine, Source(program), preparedPath_, restart, table);
        if (result.ok) {
            // On success, charsTotal must equal the size of the file that was actually written.
            EXPECT_EQ(result.charsTotal, Prepared().size());
        }
        return result;
    }

    QTemporaryDir dir_;
    // Initialised after dir_ because it is declared after it, so the folder already exists when
    // its path is taken.
    QString preparedPath_ = dir_.filePath("tsl0001.tmp");
};

// Per the cases below, eob 0 gives CR LF, 1 gives CR and 2 gives LF; every other setting keeps its
// default.
MachineConfig Machine(int eob)
{
    MachineConfig machine;
    machine.eob = static_cast<int16_t>(eob);
    return machine;
}

QByteArray Nuls(int count)
{
    return QByteArray(count, '\0');
}

TEST_F(PrepareDownloadTest, WritesBlocksWithTheMachinesEndOfBlock)
{
    const QByteArray program = "%\r\nO100\rG01 X1\nM30";
    struct Case {
        int eob;
        QByteArray prepared;
        char eolChar;
    };
    const Case cases[] = {
        {0, "%\r\nO100\r\nG01 X1\r\nM30\r\n", '\n'},
        {1, "%\rO100\rG01 X1\rM30\r", '\r'},
        {2, "%\nO100\nG01 X1\nM30\n", '\n'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eob);
        const PreparationResult result = Prepare(Machine(c.eob), program);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(Prepared(), c.prepared);
        EXPECT_EQ(result.eolChar, c.eolChar);
        // The last line has no line end, yet it is still counted, so there are four source lines.
        EXPECT_EQ(result.sourceLines, 4);
    }
}

TEST_F(PrepareDownloadTest, ReplacesAnOlderPreparedFile)
{
    QFile old(preparedPath_);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old file is longer than the new output, so any leftover byte would show through.
    old.write(QByteArray(1000, 'Z'));
    old.close();
    ASSERT_TRUE(Prepare(Machine(2), "G0\n").ok);
    EXPECT_EQ(Prepared(), "G0\n");
}

TEST_F(PrepareDownloadTest, LeaderAndTrailerSurviveTheNulFilter)
{
    MachineConfig machine = Machine(1);
    machine.punchLeader = 1;
    machine.punchTrailer = 1;
    // Three feet of leader give 360 NULs, and one foot gives 120.
    machine.leaderFeet = 3;
    machine.downNulls = 1;
    ASSERT_TRUE(Prepare(machine, QByteArray("G0\0X1\n\0\n", 8)).ok);
    // The NUL filter empties the program's NULs but not the leader or trailer; the NUL-only line
    // stays as an empty block because comments are not being filtered.
    EXPECT_EQ(Prepared(), Nuls(360) + "G0X1\r\r" + Nuls(360));

    machine.punchTrailer = 0;
    ASSERT_TRUE(Prepare(machine, "G0\n").ok);
    EXPECT_EQ(Prepared(), Nuls(360) + "G0\r");
}

TEST_F(PrepareDownloadTest, EmptySource)
{
    MachineConfig machine = Machine(0);
    machine.punchLeader = machine.punchTrailer = 1;
    machine.leaderFeet = 1;
    const RestartSettings restart{0, "G90\r\n"};
    ASSERT_TRUE(Prepare(machine, "", restart).ok);
    // An empty source still gives one empty block between the prefix and the trailer.
    EXPECT_EQ(Prepared(), Nuls(120) + "G90\r\n" + "\r\n" + Nuls(120));

    machine.downComments = 1;   // the lone empty block is dropped
    ASSERT_TRUE(Prepare(machine, "", restart).ok);
    EXPECT_EQ(Prepared(), Nuls(120) + "G90\r\n" + Nuls(120));
}

TEST_F(PrepareDownloadTest, PrefixIsConvertedButNotFiltered)
{
    MachineConfig machine = Machine(1);
    machine.downComments = machine.downSpaces = 1;
    machine.downFilterChars = "/";
    const RestartSettings restart{0, "N1 (RESTART) /G0\r\n\r\n"};
    ASSERT_TRUE(Prepare(machine, "N5 (X) /G1 X2\n", restart).ok);
    // The prefix keeps its comment, spaces and /, and only its line ends become the machine's CR;
    // the program itself is filtered.
    EXPECT_EQ(Prepared(), "N1 (RESTART) /G0\r\rN5G1X2\r");

    machine.eob = 2;
    EXPECT_EQ(ConvertPrefix(restart.downloadPrefix, machine, BuiltInCodeTable()), "N1 (RESTART) /G0\n\n");
    machine.eob = 0;
    EXPECT_EQ(ConvertPrefix(restart.downloadPrefix, machine, BuiltInCodeTable()), restart.downloadPrefix);
    // With charCode 1, the prefix is coded through the table as well.
    machine.charCode = 1;
    EXPECT_EQ(ConvertPrefix("G0 X1\r\n", machine, BuiltInCodeTable()), QByteArray::fromHex("67201037018080"));
}

TEST_F(PrepareDownloadTest, RestartBeginsAtTheChosenLineAfterDroppedComments)
{
    MachineConfig machine = Machine(0);
    machine.downComments = 1;
    machine.punchLeader = machine.punchTrailer = 1;
    machine.leaderFeet = 1;
    const QByteArray program =
        "%\r\nO100\r\n(TOOL 2 - 10MM END MILL)\r\n(SPINDLE ON)\r\nN50 G0 X0 Y0\r\nN60 G1 Z-1\r\n%\r\n";
    const PreparationResult result = Prepare(machine, program, {5, "G90\r\n"});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(Prepared(), Nuls(120) + "G90\r\n" + "N50 G0 X0 Y0\r\nN60 G1 Z-1\r\n%\r\n" + Nuls(120));
    EXPECT_EQ(result.sourceLines, 7);
}

TEST_F(PrepareDownloadTest, EiaWithTheBuiltInTable)
{
    // EIA ends blocks with CR whatever eob says, so eolChar becomes the coded end rather than
    // '\n'.
    MachineConfig machine = Machine(0);   // EIA ends blocks with CR whatever eob says
    machine.charCode = 1;
    const PreparationResult result = Prepare(machine, "G01 X1\r\n");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(Prepared(), QByteArray::fromHex("67200110370180"));
    EXPECT_EQ(result.eolChar, char(0x80));
}

TEST_F(PrepareDownloadTest, EiaWithATranslationFile)
{
    const QString xlt = dir_.filePath("tessel.xlt");
    QFile file(xlt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The malformed and key-less lines are ignored; the others change x, (, ) and CR.
    file.write("** lower-case words for an old control\r\n"
               "x,55\r\n"      // x codes as X
               "D40,26\r\n"    // (
               "),42\r\n"
               "D13,128\r\n"
               "not a line\r\n"
               ",99\r\n");
    file.close();

    MachineConfig machine = Machine(1);
    machine.charCode = 1;
    machine.downSpaces = 1;
    const PreparationResult result = Prepare(machine, "G0 x1 (a)\n", {}, BuildCodeTable(xlt));
    ASSERT_TRUE(result.ok);
    // G 0 x 1 ( a ) end: "a" still has no code.
    EXPECT_EQ(Prepared(), QByteArray::fromHex("67 20 37 01 1a ff 2a 80"));
    EXPECT_EQ(result.eolChar, char(0x80));
}

TEST_F(PrepareDownloadTest, EolCharIsTheCodeThatEndsEiaBlocks)
{
    CodeTable table = BuiltInCodeTable();
    // Once CR has its own code, eolChar follows that code.
    ApplyTranslationLine(table, "D13,127");   // CR and LF no longer share a code
    MachineConfig machine = Machine(0);
    machine.charCode = 1;
    const PreparationResult result = Prepare(machine, "G0\n", {}, table);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(Prepared(), QByteArray::fromHex("67207f"));
    EXPECT_EQ(result.eolChar, char(0x7f));
}

// Byte-order marks decide the kind, unmarked UTF-16 is recognised from its NUL pattern, and NUL
// leaders or Latin-1 stay plain.
TEST(ProgramText, StartOfTheFileTellsWhatItIs)
{
    const QByteArray utf16le = QByteArray("%\0\r\0\n\0O\0001\0\r\0\n\0", 14);
    const struct { const char* what; QByteArray start; ProgramText kind; } cases[] = {
        {"ASCII", "%\r\nO1000\r\n", ProgramText::Plain},
        {"empty", "", ProgramText::Plain},
        {"one character", "%", ProgramText::Plain},
        {"NUL leader", QByteArray(40, '\0') + "%\r\n", ProgramText::Plain},
        {"NUL leader line", QByteArray(40, '\0') + "\n%\0\r\0", ProgramText::Plain},
        {"Latin-1", "(FR\xC4SEN)\r\n", ProgramText::Plain},
        {"UTF-8 mark", "\xEF\xBB\xBF%\r\n", ProgramText::Utf8Bom},
        {"UTF-16LE mark", "\xFF\xFE%\0", ProgramText::Utf16},
        {"UTF-16BE mark", "\xFE\xFF\0%", ProgramText::Utf16},
        {"UTF-16LE unmarked", utf16le, ProgramText::Utf16},
        {"UTF-16BE unmarked", QByteArray("\0%\0\r\0\n\0O", 8), ProgramText::Utf16},
        {"UTF-16LE line without an end", QByteArray("O\0001\0002\0", 6), ProgramText::Utf16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramTextOf(c.start), c.kind) << c.what;
}

TEST_F(PrepareDownloadTest, Utf16ProgramIsRefusedWithWhatToDo)
{
    const QByteArray ascii = "%\r\nO1000\r\nM30\r\n%\r\n";
    QByteArray le = "\xFF\xFE";
    for (char c : ascii)
        le += QByteArray(1, c) + QByteArray(1, '\0');
    // Refused both with its mark and with the mark cut off.
    for (const QByteArray& program : {le, le.mid(2)}) {
        const PreparationResult result = Prepare(Machine(0), program);
        EXPECT_FALSE(result.ok);
        EXPECT_STREQ(result.message.english, kSourceUtf16.english);
        EXPECT_EQ(result.detail, dir_.filePath("program.nc"));
        const QString shown = QString::fromLatin1(result.message.english) + result.detail;
        EXPECT_TRUE(shown.contains("UTF-16")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("Save it as plain text")) << shown.toStdString();
        // Nothing is counted as prepared when the source is refused.
        EXPECT_EQ(result.charsTotal, 0);
    }
}

TEST_F(PrepareDownloadTest, Utf8MarkIsNotSent)
{
    // The UTF-8 mark is dropped only at the very start of the file.
    ASSERT_TRUE(Prepare(Machine(0), "\xEF\xBB\xBF%\nO1000\n").ok);
    EXPECT_EQ(Prepared(), "%\r\nO1000\r\n");
    // Only at the very start: the same bytes later are the program's.
    ASSERT_TRUE(Prepare(Machine(0), "%\n(\xEF\xBB\xBF)\n").ok);
    EXPECT_EQ(Prepared(), "%\r\n(\xEF\xBB\xBF)\r\n");
    // A program longer than the first look is sent whole, its first line too.
    const QByteArray longLine = "(" + QByteArray(10000, 'x') + ")";
    ASSERT_TRUE(Prepare(Machine(2), "\xEF\xBB\xBF" + longLine + "\nM30\n").ok);
    EXPECT_EQ(Prepared(), longLine + "\nM30\n");
}

TEST_F(PrepareDownloadTest, SourceThatCannotBeRead)
{
    const QString missing = dir_.filePath("gone.nc");
    // A missing source reports -ENOENT, and the detail pairs the path with the system's error
    // text.
    PreparationResult result = PrepareDownloadFile(Machine(0), missing, preparedPath_, {}, BuiltInCodeTable());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message.number, kSourceUnreadable.number);
    EXPECT_STREQ(result.message.english, kSourceUnreadable.english);
    EXPECT_EQ(result.failure.file, missing);
    EXPECT_EQ(result.failure.code, -ENOENT);
    EXPECT_EQ(result.detail, missing + " (" + qt_error_string(ENOENT) + ")");

    // A folder opens but cannot be read.
    result = PrepareDownloadFile(Machine(0), dir_.path(), preparedPath_, {}, BuiltInCodeTable());
    EXPECT_FALSE(result.ok);
    EXPECT_STREQ(result.message.english, kSourceUnreadable.english);
    EXPECT_EQ(result.failure.code, -EISDIR);
}

TEST_F(PrepareDownloadTest, PreparedFileThatCannotBeWritten)
{
    const QString source = Source("G0\n");
    struct Case {
        QString prepared;
        int code;
    };
    const Case cases[] = {
        {dir_.filePath("no-such-folder/tsl0001.tmp"), -ENOENT},
        {source + "/tsl0001.tmp", kErrorNotADirectory},
        {QStringLiteral("/dev/full"), kErrorDiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prepared.toStdString());
        // The disk-full case is skipped where /dev/full does not exist.
        if (c.code == kErrorDiskFull && !QFile::exists(c.prepared))
            continue;
        MachineConfig machine = Machine(0);
        machine.punchLeader = 1;
        machine.leaderFeet = 1;
        const PreparationResult result = PrepareDownloadFile(machine, source, c.prepared, {}, BuiltInCodeTable());
        EXPECT_FALSE(result.ok);
        EXPECT_STREQ(result.message.english, kPreparedUnwritable.english);
        EXPECT_EQ(result.failure.file, c.prepared);
        EXPECT_EQ(result.failure.code, c.code);
        EXPECT_TRUE(result.detail.startsWith(c.prepared + " (")) << result.detail.toStdString();
    }
}

// Address space in use now, so that a limit can leave a known amount on top of it.
long long AddressSpaceInUse()
{
    long long pages = 0;
    // The first field of /proc/self/statm is the process's size in pages, multiplied here by the
    // page size; it stays 0 if the file cannot be read.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// Prepares /dev/zero, one endless block, with the address space limited, and exits 0 when
// the operator is told the program is too big to filter.
[[noreturn]] void PrepareEndlessBlock(const QString& prepared)
{
    // The limit leaves 256 MiB (256 << 20) above what is in use now.
    const rlim_t limit = static_cast<rlim_t>(AddressSpaceInUse() + (256 << 20));
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    // /dev/zero supplies NULs endlessly with no line end, so its single block grows until memory
    // runs out; Machine(0) does not filter NULs.
    const PreparationResult result = PrepareDownloadFile(Machine(0), "/dev/zero", prepared, {}, BuiltInCodeTable());
    // Passes only with the memory message number and an empty detail.
    const bool told = !result.ok && result.message.number == msg::FilterMemory.number && result.detail.isEmpty();
    // _Exit ends the child without running destructors or atexit handlers.
    std::_Exit(told ? 0 : 1);
}

TEST_F(PrepareDownloadTest, BlockBeyondMemoryGivesMessage225)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow: a limit on the
    // address space cannot be set around it.
    GTEST_SKIP() << "not under AddressSanitizer";
#endif
    // The threadsafe style starts the test binary afresh for the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The address-space limit is set inside the child, so the rest of the suite runs without it.
    EXPECT_EXIT(PrepareEndlessBlock(preparedPath_), ::testing::ExitedWithCode(0), "");
}

} // namespace
