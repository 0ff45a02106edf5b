// The editor's file is read from its window title: the fixed text with formatted input's
// blank rule, the path up to the last closing bracket, and only when that file exists.

#include "tessellink/EditorTitle.h"
#include "tessellink/LauncherTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace tessellink;

namespace {

// One row of the scan table: what names the case in failure output, and path is the expected
// result, or nullopt when the title must not match at all.
struct ScanCase {
    const char* what;
    QString title;
    std::optional<QString> path;
};

// GoogleTest uses this overload to show the case's description in failure messages instead of raw
// bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.what; }

class ScanTitle : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTitle, TakesThePathBetweenTheBrackets)
{
    const ScanCase& c = GetParam();
    // Both sides are optionals, so a match that yields an empty string is told apart from no
    // match.
    EXPECT_EQ(ScanBracketedPath(c.title, kEditorTitleText), c.path) << c.what;
}

// Worked example: in "[/nc/a]b.nc] *" the last ']' is the one before " *", so the path is
// "/nc/a]b.nc". With no ']' at all, everything after '[' is taken. Empty brackets give nullopt,
// not an empty path.
INSTANTIATE_TEST_SUITE_P(
    EditorTitleText, ScanTitle,
    ::testing::Values(
        ScanCase{"exact title", "Harrow CNC Editor for Campora - [C:\\NC\\PART1.NC]", "C:\\NC\\PART1.NC"},
        ScanCase{"spaces inside the brackets are kept",
                 "Harrow CNC Editor for Campora - [/nc/My Part 01.nc]", "/nc/My Part 01.nc"},
        ScanCase{"blanks at the ends of the path are kept",
                 "Harrow CNC Editor for Campora - [ /nc/a.nc ]", " /nc/a.nc "},
        ScanCase{"the path runs to the last closing bracket",
                 "Harrow CNC Editor for Campora - [/nc/a]b.nc] *", "/nc/a]b.nc"},
        ScanCase{"brackets inside the path are kept",
                 "Harrow CNC Editor for Campora - [/nc/[3]/a]b.nc]", "/nc/[3]/a]b.nc"},
        ScanCase{"text after the closing bracket is ignored",
                 "Harrow CNC Editor for Campora - [/nc/a.nc] (modified)", "/nc/a.nc"},
        ScanCase{"a missing closing bracket takes the rest",
                 "Harrow CNC Editor for Campora - [/nc/a.nc", "/nc/a.nc"},
        ScanCase{"a blank matches a longer run of blanks and tabs",
                 "Harrow   CNC\tEditor for  Campora \t -   [/nc/a.nc]", "/nc/a.nc"},
        ScanCase{"a blank matches no blank at all", "HarrowCNCEditorforCampora-[/nc/a.nc]", "/nc/a.nc"},
        ScanCase{"a blank before the text does not match",
                 " Harrow CNC Editor for Campora - [/nc/a.nc]", std::nullopt},
        ScanCase{"a blank inside a word does not match",
                 "Har row CNC Editor for Campora - [/nc/a.nc]", std::nullopt},
        ScanCase{"letter case matters", "harrow cnc editor for campora - [/nc/a.nc]", std::nullopt},
        ScanCase{"empty brackets", "Harrow CNC Editor for Campora - []", std::nullopt},
        ScanCase{"the title stops before the bracket", "Harrow CNC Editor for Campora - ", std::nullopt},
        ScanCase{"the demo edition's title", "Harrow CNC Editor for Campora Demo - [/nc/a.nc]",
                 std::nullopt},
        ScanCase{"another program", "part1.nc - Text Editor", std::nullopt},
        ScanCase{"an empty title", "", std::nullopt},
        ScanCase{"letters beyond Latin-1", "Harrow CNC Editor for Campora - [/nc/Übung/шпиндель.nc]",
                 "/nc/Übung/шпиндель.nc"}));

// Titles are read against files of a temporary folder.
class EditorFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT failure here stops the test before its body runs.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(QDir(folder.path()).mkdir("subfolder"));
        for (const QString& name : {QStringLiteral("PART1.NC"), QStringLiteral("My Part 01.nc")}) {
            // Opening WriteOnly creates an empty file, which is closed when file leaves scope.
            QFile file(Path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // Paths are absolute inside the temporary folder, which QTemporaryDir removes at the end of
    // each test.
    QString Path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    QTemporaryDir folder;
};

TEST_F(EditorFile, EditorTitleWithAnExistingFile)
{
    const QString path = Path("PART1.NC");
    EXPECT_EQ(EditorFileFromTitle("Harrow CNC Editor for Campora - [" + path + "]"), path);
}

TEST_F(EditorFile, DemoEditionTitleWithAnExistingFile)
{
    const QString path = Path("PART1.NC");
    // EditorFileFromTitle accepts the demo edition's title even though the scan table rejects it
    // under kEditorTitleText, so it tries a second format.
    EXPECT_EQ(EditorFileFromTitle("Harrow CNC Editor for Campora Demo - [" + path + "]"), path);
}

TEST_F(EditorFile, PathWithSpacesIsTakenWhole)
{
    const QString path = Path("My Part 01.nc");
    EXPECT_EQ(EditorFileFromTitle("Harrow CNC Editor for Campora - [" + path + "]"), path);
    // Both a doubled blank and a missing blank before '[' still match.
    EXPECT_EQ(EditorFileFromTitle("Harrow  CNC Editor for Campora Demo -[" + path + "]"), path);
}

TEST_F(EditorFile, NoFileUnlessTheTitleNamesAnExistingFile)
{
    const struct {
        const char* what;
        QString title;
    } cases[] = {
        {"missing file", "Harrow CNC Editor for Campora - [" + Path("PART2.NC") + "]"},
        {"missing file, demo edition", "Harrow CNC Editor for Campora Demo - [" + Path("PART2.NC") + "]"},
        {"a folder", "Harrow CNC Editor for Campora - [" + Path("subfolder") + "]"},
        {"another program's title", Path("PART1.NC") + " - Text Editor"},
        {"the editor without a file", "Harrow CNC Editor for Campora"},
    };
    // Each case must give an empty QString: the file is absent, the path names a folder, or the
    // title has no editor text or brackets.
    for (const auto& c : cases)
        EXPECT_EQ(EditorFileFromTitle(c.title), QString()) << c.what;
}

// A closing bracket in the file name: the whole name, never the shorter file beside it.
TEST_F(EditorFile, ABracketInTheNameTakesTheWholeName)
{
    // Both "x" and "x]y.nc" exist, so stopping at the first ']' would name a real but wrong file.
    for (const QString& name : {QStringLiteral("x"), QStringLiteral("x]y.nc")}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(EditorFileFromTitle("Harrow CNC Editor for Campora - [" + Path("x]y.nc") + "]"), Path("x]y.nc"));
    EXPECT_EQ(EditorFileFromTitle("Harrow CNC Editor for Campora - [" + Path("x") + "]"), Path("x"));
}

// A name relative to the folder the launcher runs in is made absolute, so that a name
// beginning with '-' can never be read as an option of the DNC program.
TEST_F(EditorFile, ARelativeNameIsMadeAbsolute)
{
    for (const QString& name : {QStringLiteral("-d"), QStringLiteral("--help")}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process, so all three calls run inside it and it is
    // restored before any expectation is checked.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString dashD = EditorFileFromTitle("Harrow CNC Editor for Campora - [-d]");
    const QString dashHelp = EditorFileFromTitle("Harrow CNC Editor for Campora Demo - [--help]");
    // "subfolder/../PART1.NC" reaches the fixture's PART1.NC. Only the result's absoluteness and
    // existence are checked, not its exact text.
    const QString inFolder = EditorFileFromTitle("Harrow CNC Editor for Campora - [subfolder/../PART1.NC]");
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_EQ(dashD, Path("-d"));
    EXPECT_EQ(dashHelp, Path("--help"));
    EXPECT_TRUE(QFileInfo(inFolder).isAbsolute()) << inFolder.toStdString();
    EXPECT_TRUE(QFileInfo(inFolder).isFile()) << inFolder.toStdString();
}

TEST_F(EditorFile, PathLongerThanOldPathLimitIsTakenWhole)
{
    QString folderPath = folder.path();
    // Adds 26-character segments until the folder path has at least 300 characters.
    while (folderPath.size() < 300)
        folderPath += QStringLiteral("/a rather long folder name");
    ASSERT_TRUE(QDir().mkpath(folderPath));
    const QString path = folderPath + "/PART1.NC";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(EditorFileFromTitle("Harrow CNC Editor for Campora - [" + path + "]"), path);
}

// A title the first format matches settles the matter, even when its file is missing and the
// second format would have named a file that exists.
TEST_F(EditorFile, FirstFormatMatchingWithMissingFileDoesNotFallThrough)
{
    const QString existing = Path("PART1.NC");
    const QString title = "Editor [X" + existing + "]";
    // With "Editor [X" first, the title matches and yields the existing path. With "Editor ["
    // first, the path becomes "X" followed by that path, which does not exist, and the second
    // format is not tried.
    ASSERT_EQ(EditorFileFromTitle(title, u"Editor [X", u"Editor ["), existing);
    EXPECT_EQ(EditorFileFromTitle(title, u"Editor [", u"Editor [X"), QString());
}

TEST_F(EditorFile, SecondFormatIsTriedWhenTheFirstDoesNotMatch)
{
    const QString existing = Path("PART1.NC");
    // "Editor [" fails on a "Viewer [" title, so the second format supplies the path.
    EXPECT_EQ(EditorFileFromTitle("Viewer [" + existing + "]", u"Editor [", u"Viewer ["), existing);
}

} // namespace
