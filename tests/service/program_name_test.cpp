// A program asked for by name is found right inside the machine's folder, and nothing a request
// names can reach a file outside it.

#include "tesseld/ProgramName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessel::test {
namespace {

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("%\nM30\n%\n");
}

TEST(ProgramName, OnlyFilesRightInsideTheFolderAreFound)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir top(root.path());
    ASSERT_TRUE(top.mkpath("mill/sub"));
    ASSERT_TRUE(top.mkpath("other"));
    const QString folder = top.filePath("mill");
    Touch(folder + "/O1000.nc");
    Touch(folder + "/with space.nc");
    Touch(folder + "/sub/O2000.nc");
    Touch(top.filePath("secret.nc"));
    Touch(top.filePath("other/O3000.nc"));
    ASSERT_TRUE(QFile::link(top.filePath("secret.nc"), folder + "/out.nc"));
    ASSERT_TRUE(QFile::link("../other/O3000.nc", folder + "/relative-out.nc"));
    ASSERT_TRUE(QFile::link("O1000.nc", folder + "/inside.nc"));
    ASSERT_TRUE(QFile::link(top.filePath("other"), folder + "/otherlink"));
    ASSERT_TRUE(QFile::link("missing.nc", folder + "/dangling.nc"));

    struct Case {
        const char* name;
        const char* found;   // the file it resolves to, relative to the folder; null: refused
    } const cases[] = {
        {"O1000.nc", "O1000.nc"},
        {"with space.nc", "with space.nc"},
        {"inside.nc", "O1000.nc"},        // a link that stays in the folder sends its target
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"../secret.nc", nullptr},
        {"sub/O2000.nc", nullptr},        // no sub-folders either
        {"sub", nullptr},                 // a folder is no program
        {"/etc/passwd", nullptr},
        {"..\\secret.nc", nullptr},
        {"out.nc", nullptr},              // a link to a file outside the folder
        {"relative-out.nc", nullptr},
        {"otherlink/O3000.nc", nullptr},
        {"dangling.nc", nullptr},
        {"O9999.nc", nullptr},            // no such program
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramPath program = ResolveProgramName(folder, QString::fromUtf8(c.name));
        if (c.found) {
            EXPECT_TRUE(program.Ok()) << program.refusal.toStdString();
            EXPECT_EQ(program.path, QDir(folder).canonicalPath() + "/" + c.found);
        } else {
            EXPECT_FALSE(program.Ok());
            EXPECT_TRUE(program.path.isEmpty());
        }
    }
}

// A folder reached through a link is the folder it names: its programs are inside it.
TEST(ProgramName, AFolderNamedThroughALinkKeepsItsPrograms)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir top(root.path());
    ASSERT_TRUE(top.mkpath("real"));
    Touch(top.filePath("real/O1000.nc"));
    ASSERT_TRUE(QFile::link(top.filePath("real"), top.filePath("mill")));

    EXPECT_TRUE(ResolveProgramName(top.filePath("mill"), "O1000.nc").Ok());
    EXPECT_FALSE(ResolveProgramName(top.filePath("missing"), "O1000.nc").Ok());
}

} // namespace
} // namespace tessel::test
