// A program punched at the control is named from the program it holds, whatever control wrote
// it, by the machine's pattern; one of the same name already kept becomes a numbered backup.

#include "tesseld/NumberedBackup.h"
#include "tesseld/ProgramId.h"
#include "tesseld/ReceivedName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace tessel::test {
namespace {

TEST(ReceivedProgram, TheOpeningLinesNameTheProgram)
{
    struct Case {
        const char* tape;
        const char* number;
        const char* name;
    } const cases[] = {
        {"%\nO1234\nG00 X0\nM30\n%\n", "1234", ""},
        {"%\r\nO0012 (SHAFT)\r\nM30\r\n", "12", ""},
        {"%\n:1234\nM30\n", "1234", ""},
        {"o77\n", "77", ""},
        {"%\nO0000\n", "0", ""},
        {"%\nO12345678\n", "12345678", ""},
        {"%\n(SHAFT OP 2)\n  O4321\n", "4321", ""},               // a comment first
        {"%\n\n\n\n\n\n\n\n\n\n\n\nO55\n", "55", ""},                // blank lines do not count
        {"%_N_SHAFT_MPF\n;$PATH=/_N_WKS_DIR/_N_A_WPD\n", "", "SHAFT"},
        {"%_N_GEAR_2_SPF\n", "", "GEAR_2"},
        {"%_N_1001_MPF\n", "1001", ""},
        {"0 BEGIN PGM SHAFT MM\n1 BLK FORM 0.1 Z\n", "", "SHAFT"},
        {"0  BEGIN PGM 1234 MM\n", "1234", ""},
        {"begin pgm plate inch\n", "", "plate"},
        // No number of its own: a call, a word, a number too long, one too deep in the program.
        {"%\nG00 X0\nM98 P1234\nM30\n%\n", "", ""},
        {"OFFSET\n", "", ""},
        {"%\nO123456789\n", "", ""},
        {"%\nN1\nN2\nN3\nN4\nN5\nN6\nN7\nN8\nO1234\n", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tape);
        const ProgramId id = FindProgramId(QByteArrayView(c.tape));
        EXPECT_EQ(id.number, c.number);
        EXPECT_EQ(id.name, c.name);
    }
}

TEST(ReceivedProgram, FileNamesStandForTheProgramsTheyHold)
{
    struct Case {
        const char* file;
        const char* key;
    } const cases[] = {
        {"O1234.nc", "1234"}, {"1234.NC", "1234"}, {"O01234", "1234"}, {"o1234.nc", "1234"},
        {"SHAFT.MPF", "SHAFT"}, {"shaft.mpf", "SHAFT"}, {"O1234.nc.1", "O1234.NC"}, {"O12A.nc", "O12A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramIdOfFileName(c.file).Key(), c.key) << c.file;
}

TEST(ReceivedProgram, ThePatternNamesTheFile)
{
    const QDateTime when(QDate(2026, 12, 17), QTime(10, 3, 7));
    const ProgramId twelve{"12", ""};
    struct Case {
        ProgramId id;
        NamingPattern pattern;
        const char* machine;
        const char* file;
    } const cases[] = {
        {twelve, {"O", 4, "nc"}, "Mill", "O0012.nc"},
        {twelve, {"O", 4, ".nc"}, "Mill", "O0012.nc"},
        {twelve, {"", 0, ""}, "Mill", "12"},
        {twelve, {"P", 6, "NC"}, "Mill", "P000012.NC"},
        {{"12345", ""}, {"O", 4, "nc"}, "Mill", "O12345.nc"},
        {{"", "SHAFT"}, {"O", 4, "MPF"}, "Mill", "SHAFT.MPF"},
        // What a file name cannot hold becomes '_'.
        {{"", "A/B:C*D?"}, {"O", 4, "nc"}, "Mill", "A_B_C_D_.nc"},
        {{"", ".."}, {"O", 4, "nc"}, "Mill", "_..nc"},
        {twelve, {"O/", 4, "n?c"}, "Mill", "O_0012.n_c"},
        // No number: the machine and the moment, never lost.
        {{}, {"O", 4, "nc"}, "Mill 1", "UNNAMED_Mill 1_20261217-100307.nc"},
        {{}, {"O", 4, ""}, "Lathe/2", "UNNAMED_Lathe_2_20261217-100307"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReceivedFileName(c.id, c.pattern, c.machine, when), c.file) << c.file;
}

class Backups : public ::testing::Test {
protected:
    void Write(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Every file of the folder with its content.
    std::map<std::string, std::string> Files()
    {
        std::map<std::string, std::string> files;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            files[name.toStdString()] = file.readAll().toStdString();
        }
        return files;
    }

    QTemporaryDir dir;
};

TEST_F(Backups, TheOldFileIsKeptNumberedUpToTheNumberKept)
{
    using Folder = std::map<std::string, std::string>;
    struct Case {
        const char* what;
        Folder before;    // besides the new file, "new"
        int keep;
        Folder after;
        const char* backup;
    } const cases[] = {
        {"nothing to keep", {}, 3, {{"O1.nc", "new"}}, ""},
        {"a first backup", {{"O1.nc", "a"}}, 3, {{"O1.nc", "new"}, {"O1.nc.1", "a"}}, "O1.nc.1"},
        {"the backups move up", {{"O1.nc", "a"}, {"O1.nc.1", "b"}, {"O1.nc.2", "c"}}, 3,
         {{"O1.nc", "new"}, {"O1.nc.1", "a"}, {"O1.nc.2", "b"}, {"O1.nc.3", "c"}}, "O1.nc.1"},
        {"the oldest goes", {{"O1.nc", "a"}, {"O1.nc.1", "b"}, {"O1.nc.2", "c"}, {"O1.nc.3", "d"}}, 3,
         {{"O1.nc", "new"}, {"O1.nc.1", "a"}, {"O1.nc.2", "b"}, {"O1.nc.3", "c"}}, "O1.nc.1"},
        {"one kept", {{"O1.nc", "a"}, {"O1.nc.1", "b"}}, 1, {{"O1.nc", "new"}, {"O1.nc.1", "a"}}, "O1.nc.1"},
        {"0 replaces", {{"O1.nc", "a"}}, 0, {{"O1.nc", "new"}}, ""},
        {"a gap is kept", {{"O1.nc", "a"}, {"O1.nc.2", "c"}}, 3,
         {{"O1.nc", "new"}, {"O1.nc.1", "a"}, {"O1.nc.3", "c"}}, "O1.nc.1"},
        {"another program is not touched", {{"O2.nc", "x"}, {"O1.nc", "a"}}, 2,
         {{"O1.nc", "new"}, {"O1.nc.1", "a"}, {"O2.nc", "x"}}, "O1.nc.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(dir.filePath(name)));
        for (const auto& [name, content] : c.before)
            Write(QString::fromStdString(name), QByteArray::fromStdString(content));
        Write(".staged", "new");

        const PlacedFile placed = PlaceWithBackup(dir.filePath(".staged"), dir.filePath("O1.nc"), c.keep);

        EXPECT_TRUE(placed.Ok()) << placed.error.toStdString();
        EXPECT_EQ(placed.backup, *c.backup ? dir.filePath(c.backup) : QString());
        EXPECT_EQ(Files(), c.after);
    }
}

TEST_F(Backups, AStagedFileThatIsGoneLeavesTheOldFileWhereItIs)
{
    Write("O1.nc", "a");
    const PlacedFile placed = PlaceWithBackup(dir.filePath(".staged"), dir.filePath("O1.nc"), 2);
    EXPECT_FALSE(placed.Ok());
    EXPECT_TRUE(placed.error.contains(".staged")) << placed.error.toStdString();
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"O1.nc", "a"}}));
}

} // namespace
} // namespace tessel::test
