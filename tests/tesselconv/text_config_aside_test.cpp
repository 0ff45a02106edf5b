// The text configuration Tessel reads before the converted file: which file that is, and
// moving it aside.

#include "FileHelpers.h"

#include "tesselconv/TextConfigAside.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tesselconv;
using testfiles::Read;
using testfiles::Write;

namespace {

class TextConfigAsideTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Path("bin"))); }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    QString InTheWay(const QString& output) const
    {
        return TextConfigInTheWay(output, Path("bin/tesselconv"), Path("user"));
    }
};

} // namespace

// Tessel started from bin/ keeps both files there (the folder is writable); a file named on
// purpose elsewhere meets the text file of its own base name. Only a regular file is read.
TEST_F(TextConfigAsideTest, TheTextFileTesselWouldReadInstead)
{
    struct Case {
        const char* what;
        QStringList files;  // made before the look
        QString output;
        QString expected;
    };
    const Case cases[] = {
        {"Tessel's first start wrote its text file", {"bin/tessel.tesselcfg"}, Path("bin/tessel.cfg"),
         Path("bin/tessel.tesselcfg")},
        {"no text file", {}, Path("bin/tessel.cfg"), ""},
        {"one in the user folder is not Tessel's", {"user/tessel.tesselcfg"}, Path("bin/tessel.cfg"), ""},
        {"another base name is not Tessel's", {"bin/tessel.tesselcfg"}, Path("bin/shop.cfg"), ""},
        {"beside an output elsewhere", {"elsewhere/shop.tesselcfg"}, Path("elsewhere/shop.cfg"),
         Path("elsewhere/shop.tesselcfg")},
        {"the default output, written another way", {"bin/tessel.tesselcfg"}, Path("bin/../bin/tessel.cfg"),
         Path("bin/tessel.tesselcfg")},
    };
    for (const Case& c : cases) {
        for (const QString& file : c.files) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(file)).path()));
            ASSERT_TRUE(Write(Path(file), "[Terminal]\r\n"));
        }
        EXPECT_EQ(InTheWay(c.output), c.expected) << c.what;
        for (const QString& file : c.files)
            QFile::remove(Path(file));
    }
    ASSERT_TRUE(QDir().mkpath(Path("bin/tessel.tesselcfg")));
    EXPECT_EQ(InTheWay(Path("bin/tessel.cfg")), QString()) << "a folder of that name";
}

TEST_F(TextConfigAsideTest, MovingAsideReplacesAnOlderCopyOrSaysWhyNot)
{
    const QString text = Path("bin/tessel.tesselcfg");
    ASSERT_TRUE(Write(text, "[Terminal]\r\n"));
    ASSERT_TRUE(Write(text + ".bak", "older copy"));
    QString reason;
    EXPECT_TRUE(MoveTextConfigAside(text, &reason)) << reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(text));
    EXPECT_EQ(Read(text + ".bak"), "[Terminal]\r\n");

    // A folder holds the copy's name: the text file stays where it is.
    ASSERT_TRUE(Write(text, "[Terminal]\r\n"));
    ASSERT_TRUE(QFile::remove(text + ".bak"));
    ASSERT_TRUE(QDir().mkpath(text + ".bak/inside"));
    EXPECT_FALSE(MoveTextConfigAside(text, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(Read(text), "[Terminal]\r\n");
}
