#include "tessel/platform/system/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tessel;

class TempFolderTest : public ::testing::Test {
protected:
    void TearDown() override { RemovePrivateTempFolder(); }
};

TEST_F(TempFolderTest, FolderIsPrivateAndMadeOncePerRun)
{
    const QString folder = PrivateTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(PrivateTempFolder(), folder);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(TempFolderTest, UniqueNamesAreNewEmptyFilesInsideTheFolder)
{
    QSet<QString> seen;
    for (int i = 0; i < 5; ++i) {
        const QString name = TempFileName("tsl", 0);
        ASSERT_FALSE(name.isEmpty());
        const QFileInfo info(name);
        EXPECT_EQ(info.absolutePath(), PrivateTempFolder());
        EXPECT_TRUE(info.fileName().startsWith("tsl"));
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), 0);
        EXPECT_FALSE(seen.contains(name));
        seen.insert(name);
    }
}

TEST_F(TempFolderTest, NumberedNameIsTheSameEachTimeAndNotCreated)
{
    const QString first = TempFileName("tsl", 1);
    EXPECT_EQ(TempFileName("tsl", 1), first);
    EXPECT_NE(TempFileName("log", 1), first);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(first.startsWith(PrivateTempFolder() + "/tsl"));
}

TEST_F(TempFolderTest, RemovalTakesTheContentAlongAndANewRunGetsANewFolder)
{
    const QString folder = PrivateTempFolder();
    const QString file = TempFileName("log", 0);
    ASSERT_TRUE(QFileInfo::exists(file));
    RemovePrivateTempFolder();
    EXPECT_FALSE(QFileInfo::exists(folder));
    RemovePrivateTempFolder(); // a second removal is harmless
    const QString again = PrivateTempFolder();
    EXPECT_FALSE(again.isEmpty());
    EXPECT_TRUE(QFileInfo(again).isDir());
}
