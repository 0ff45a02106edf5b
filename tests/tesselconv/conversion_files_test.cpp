// The file work of a conversion: reading the input, the backup, the write that replaces
// the output only when complete, and where the output goes by default.

#include "FileHelpers.h"
#include "Release2Bytes.h"

#include "tesselconv/BinaryConfigWriter.h"
#include "tesselconv/ConversionFiles.h"
#include "tesselconv/ConvertedMachine.h"
#include "tesselconv/OutputPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tesselconv;
using testfiles::Read;
using testfiles::Write;

namespace {

// Each test gets its own temporary folder. Converted gives the expected output bytes for a set of
// records.
class ConversionFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    QByteArray Converted(const std::vector<Release2Record>& records) const
    {
        return FormatBinaryConfig(ConvertRecords(records).machines);
    }
};

} // namespace

TEST_F(ConversionFilesTest, LoadingTellsWhyAFileCannotBeConverted)
{
    // A loaded input keeps every record, the deleted one included, so it yields 4.
    ASSERT_TRUE(Write(Path("shop.cfg"), release2::FileBytes(release2::ShopWithADeletedMachine())));
    ASSERT_TRUE(Write(Path("terminal.cfg"), release2::FileBytes({release2::Terminal()})));
    // The leading byte alone holds no record; this is reported like a terminal-only file.
    ASSERT_TRUE(Write(Path("lead.cfg"), "Z"));
    // Cutting three bytes leaves the last record incomplete, so the file is unreadable.
    ASSERT_TRUE(Write(Path("damaged.cfg"), release2::FileBytes(release2::ShopWithADeletedMachine()).chopped(3)));
    // A folder under a .cfg name cannot be opened as a file.
    ASSERT_TRUE(QDir().mkpath(Path("folder.cfg")));
    // The largest file release 2 could write: every string at its longest in 25 records.
    std::vector<Release2Record> longest(kMaxRelease2Records, release2::Machine('D', QByteArray(60, 'n')));
    // Every string field is set to 60 bytes, as are the name and all eight triggers.
    for (Release2Record& r : longest) {
        for (QByteArray* text : {&r.uploadExt, &r.downloadExt, &r.uploadDir, &r.downloadDir, &r.downFilterChars})
            *text = QByteArray(60, 'x');
        r.triggers.fill(QByteArray(60, 't'));
    }
    const QByteArray largest = release2::FileBytes(longest);
    // The built file must hit the loader's size limit exactly, which ties that constant to this
    // layout.
    ASSERT_EQ(largest.size(), kMaxRelease2FileBytes);
    ASSERT_TRUE(Write(Path("largest.cfg"), largest));
    // One byte more cannot be a release-2 file; a gigabyte is refused without being read.
    ASSERT_TRUE(Write(Path("larger.cfg"), largest + 'x'));
    {
        QFile huge(Path("huge.cfg"));
        // resize makes a one-gigabyte file without writing data, which the loader must refuse by
        // its size.
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
    }

    struct Case {
        const char* file;
        InputStatus status;
        size_t records;
    };
    // Records are counted only on success; every failure yields none.
    const Case cases[] = {
        {"shop.cfg", InputStatus::Read, 4},
        {"largest.cfg", InputStatus::Read, size_t(kMaxRelease2Records)},
        {"larger.cfg", InputStatus::Unreadable, 0},
        {"huge.cfg", InputStatus::Unreadable, 0},
        {"terminal.cfg", InputStatus::TooFewRecords, 0},
        {"lead.cfg", InputStatus::TooFewRecords, 0},
        {"damaged.cfg", InputStatus::Unreadable, 0},
        {"missing.cfg", InputStatus::NotOpened, 0},
        {"folder.cfg", InputStatus::NotOpened, 0},
    };
    for (const Case& c : cases) {
        const InputFile input = LoadRelease2File(Path(c.file));
        EXPECT_EQ(input.status, c.status) << c.file;
        EXPECT_EQ(input.records.size(), c.records) << c.file;
        // Only a file that could not be opened must carry a reason, and its failure text must name
        // the path.
        if (c.status == InputStatus::NotOpened) {
            EXPECT_FALSE(input.reason.isEmpty()) << c.file;
            EXPECT_TRUE(InputFailureText(input, Path(c.file)).contains(Path(c.file))) << c.file;
        }
    }
    // A damaged file gets the fixed message, without the path.
    EXPECT_EQ(InputFailureText(LoadRelease2File(Path("damaged.cfg")), Path("damaged.cfg")),
              "Error reading input file. Conversion can not be performed.");
    // A file that was read gives empty failure text, so callers can test isEmpty.
    EXPECT_TRUE(InputFailureText(LoadRelease2File(Path("shop.cfg")), Path("shop.cfg")).isEmpty());
}

TEST(ConvBackupPath, ReplacesTheExtensionOfTheFileName)
{
    // Only the last extension of the file name is replaced by a lower-case .cfgbak, whatever its
    // case, and a dot in a folder name is ignored. A name without an extension gets .cfgbak
    // appended. A name that already ends in .cfgbak, in any case, gets no backup path.
    const std::pair<QString, QString> cases[] = {
        {"/shop/tessel.cfg", "/shop/tessel.cfgbak"},
        {"/shop/TESSEL.CFG", "/shop/TESSEL.cfgbak"},
        {"/shop/tessel", "/shop/tessel.cfgbak"},
        {"/shop.d/tessel", "/shop.d/tessel.cfgbak"},
        {"/shop/my.old.cfg", "/shop/my.old.cfgbak"},
        {"/shop/tessel.cfgbak", ""},
        {"/shop/TESSEL.CFGBAK", ""},
    };
    for (const auto& [output, backup] : cases)
        EXPECT_EQ(BackupPathFor(output), backup) << output.toStdString();
}

TEST(ConvBackupPath, TheQuestionNamesTheOutputAndItsBackup)
{
    // The question names files without their folder.
    EXPECT_EQ(BackupQuestion("/shop/tessel.cfg"),
              "File tessel.cfg exists. Backup as tessel.cfgbak before replacing the existing file?");
    // The question names the file that will really be written.
    EXPECT_EQ(BackupQuestion("/shop/mill.dat"),
              "File mill.dat exists. Backup as mill.cfgbak before replacing the existing file?");
}

TEST_F(ConversionFilesTest, WritingWithAndWithoutABackup)
{
    const auto records = release2::ShopWithADeletedMachine();
    const QByteArray converted = Converted(records);
    struct Case {
        const char* what;
        bool outputExists;
        bool olderBackupExists;
        bool keepBackup;
        QByteArray backupAfter;  // empty: no backup file
    };
    // With an existing output and a backup asked, the old output replaces any older backup. With
    // no output, an older backup is left as it was. Without a backup asked, the backup file is
    // never touched.
    const Case cases[] = {
        {"new output, backup asked", false, false, true, ""},
        {"new output, older backup stays", false, true, true, "older backup"},
        {"existing output kept", true, false, true, "old output"},
        {"older backup replaced", true, true, true, "old output"},
        {"no backup asked", true, true, false, "older backup"},
        {"no backup asked, none there", true, false, false, ""},
    };
    for (const Case& c : cases) {
        // A folder per case keeps one case's files out of the next and lets the file count check
        // stray temporaries.
        QTemporaryDir caseDir;
        const QString output = caseDir.path() + "/tessel.cfg";
        const QString backup = caseDir.path() + "/tessel.cfgbak";
        if (c.outputExists) {
            ASSERT_TRUE(Write(output, "old output"));
        }
        if (c.olderBackupExists) {
            ASSERT_TRUE(Write(backup, "older backup"));
        }

        const ConversionOutcome outcome = WriteConversion(records, output, c.keepBackup);
        EXPECT_TRUE(outcome.written) << c.what;
        // Three machines: the terminal is counted and the deleted one is skipped.
        EXPECT_EQ(outcome.converted, 3) << c.what;
        EXPECT_TRUE(outcome.failure.isEmpty()) << c.what;
        EXPECT_EQ(Read(output), converted) << c.what;
        EXPECT_EQ(QFileInfo::exists(backup), !c.backupAfter.isEmpty()) << c.what;
        EXPECT_EQ(Read(backup), c.backupAfter) << c.what;
        // Nothing but the two files: no temporary file is left behind.
        EXPECT_LE(QDir(caseDir.path()).entryList(QDir::Files).size(), 2) << c.what;
    }
}

TEST_F(ConversionFilesTest, TheOutputFolderIsMadeWhenMissing)
{
    // None of the folders on this path exist yet; the write must create them.
    const QString output = Path("home/.config/tessel/tessel.cfg");
    const ConversionOutcome outcome = WriteConversion(release2::ShopWithADeletedMachine(), output, true);
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(Read(output), Converted(release2::ShopWithADeletedMachine()));
}

TEST_F(ConversionFilesTest, AFailedWriteSaysWhyAndLeavesTheOldFilesAsTheyWere)
{
    const auto records = release2::ShopWithADeletedMachine();

    // A folder that cannot be made: a plain file stands where it would go.
    ASSERT_TRUE(Write(Path("notafolder"), "x"));
    const QString unreachable = Path("notafolder/tessel.cfg");
    ConversionOutcome outcome = WriteConversion(records, unreachable, true);
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.failure.startsWith("The new file " + unreachable + " could not be written ("))
        << outcome.failure.toStdString();
    // The file blocking the folder is left as it was.
    EXPECT_EQ(Read(Path("notafolder")), "x");

    // The backup cannot be written (a folder holds its name): nothing is converted.
    ASSERT_TRUE(Write(Path("tessel.cfg"), "old output"));
    // A folder at the backup's name makes the backup fail. The failure is blamed on the backup,
    // and the output is not replaced.
    ASSERT_TRUE(QDir().mkpath(Path("tessel.cfgbak/inside")));
    outcome = WriteConversion(records, Path("tessel.cfg"), true);
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.failure.startsWith("The backup " + Path("tessel.cfgbak") + " could not be written ("))
        << outcome.failure.toStdString();
    EXPECT_EQ(Read(Path("tessel.cfg")), "old output");
}

// A folder or a pipe under the output's name is not replaced by a file, and the message
// blames the output, whether a backup was asked for or not; no backup is made of it.
TEST_F(ConversionFilesTest, AnOutputThatIsNoFileIsNamedAsTheFault)
{
    ASSERT_TRUE(QDir().mkpath(Path("busy.cfg/inside")));
    // The POSIX mkfifo returns 0 on success and creates a named pipe that is neither a file nor a
    // folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.cfg")).constData(), 0600), 0);
    for (const char* name : {"busy.cfg", "pipe.cfg"}) {
        for (const bool keepBackup : {true, false}) {
            const QString output = Path(name);
            const ConversionOutcome outcome = WriteConversion(release2::ShopWithADeletedMachine(), output, keepBackup);
            EXPECT_FALSE(outcome.written);
            EXPECT_TRUE(outcome.failure.startsWith("The new file " + output + " could not be written (not a file)."))
                << outcome.failure.toStdString();
            // OutputRefusal gives the same text as the failed write, so the refusal can be checked
            // before converting.
            EXPECT_EQ(OutputRefusal(output), outcome.failure);
            EXPECT_FALSE(QFileInfo(output).isFile()) << name;
            EXPECT_FALSE(QFileInfo::exists(BackupPathFor(output))) << name;
        }
    }
    // The folder's contents survive the attempt.
    EXPECT_TRUE(QFileInfo(Path("busy.cfg/inside")).isDir());
    // A missing output, or an existing regular file, is not refused.
    EXPECT_TRUE(OutputRefusal(Path("new.cfg")).isEmpty());
    ASSERT_TRUE(Write(Path("old.cfg"), "old"));
    EXPECT_TRUE(OutputRefusal(Path("old.cfg")).isEmpty());
}

TEST(ConvOutputPath, BesideTheProgramWhereTesselLooksElseTheUserFolder)
{
    struct Case {
        bool exists;
        bool writable;
        QString userFolder;
        QString expected;
    };
    // The path beside the program is chosen when it exists or is writable. Otherwise the user
    // folder's path is used, unless that folder is empty, in which case the path beside the
    // program is used anyway.
    const Case cases[] = {
        {false, true, "/home/op/.config/tessel", "/opt/tessel/tessel.cfg"},
        {true, false, "/home/op/.config/tessel", "/opt/tessel/tessel.cfg"},
        {false, false, "/home/op/.config/tessel", "/home/op/.config/tessel/tessel.cfg"},
        {false, false, "", "/opt/tessel/tessel.cfg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseOutputPath("/opt/tessel/tessel.cfg", c.exists, c.writable, c.userFolder), c.expected);

    QTemporaryDir dir;
    // The temporary folder is writable, so the output goes beside the program there.
    EXPECT_EQ(DefaultOutputPath(dir.path() + "/tesselconv", dir.path() + "/user"), dir.path() + "/tessel.cfg");
    // Installed by the package, run by root or anyone: never beside the program.
    for (const char* program : {"/usr/bin/tesselconv", "/usr/local/bin/tesselconv", "/opt/tessel/bin/tesselconv"})
        EXPECT_EQ(DefaultOutputPath(program, "/home/op/.config/tessel"), "/home/op/.config/tessel/tessel.cfg") << program;
    // Prefixes match whole path parts, so "/usrlocal" is not under "/usr" and "/home/op/opt" is
    // not "/opt".
    EXPECT_FALSE(InstalledUnderSystemPrefix("/usrlocal/bin"));
    EXPECT_FALSE(InstalledUnderSystemPrefix("/home/op/opt"));
}
