#include "tessel/platform/system/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessel;

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini() const { return dir.path() + "/settings.ini"; }
    void SetUp() override { SettingsStore::UseFileForTesting(ini()); }
    void TearDown() override { SettingsStore::UseFileForTesting(QString()); }
};

TEST_F(SettingsStoreTest, MissingValuesReadAsNothing)
{
    SettingsStore store;
    EXPECT_FALSE(store.ReadInteger("Left").has_value());
}

TEST_F(SettingsStoreTest, WrittenValuesSurviveIntoANewStore)
{
    {
        SettingsStore store;
        store.WriteInteger("Left", -20);
        store.WriteInteger("State", 3);
        EXPECT_TRUE(store.Flush());
    }
    SettingsStore store;
    EXPECT_EQ(store.ReadInteger("Left"), -20);
    EXPECT_EQ(store.ReadInteger("State"), 3);
    EXPECT_FALSE(store.ReadInteger("Top").has_value());
}

TEST_F(SettingsStoreTest, NonNumericValueReadsAsNothing)
{
    QFile file(ini());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nLeft=abc\nTop=12\n");
    file.close();
    SettingsStore store;
    EXPECT_FALSE(store.ReadInteger("Left").has_value());
    EXPECT_EQ(store.ReadInteger("Top"), 12);
}

TEST_F(SettingsStoreTest, FlushReportsAStoreThatCannotBeWritten)
{
    // A regular file where the store's folder would be: no one can create the store there.
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore::UseFileForTesting(dir.path() + "/blocker/settings.ini");
    SettingsStore store;
    store.WriteInteger("Left", 1);
    EXPECT_FALSE(store.Flush());
}

// The placement lives under HKEY_CURRENT_USER\Software\Tessel on Windows, exactly; on Linux
// in the file it always had.
TEST(SettingsStorePlace, RegistryKeyOnWindowsAndTheUsersFileElsewhere)
{
    EXPECT_EQ(SettingsStorePath(true), R"(HKEY_CURRENT_USER\Software\Tessel)");
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    const QString linuxFile = SettingsStorePath(false);
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_EQ(linuxFile, home.path() + "/Tessel.conf");
}

TEST_F(SettingsStoreTest, TextsSurviveAndAGroupGoesWhole)
{
    {
        SettingsStore store;
        store.WriteText("ProgramRules/Mill%201/Characters", "iso840");
        store.WriteText("ProgramRules/Lathe/Characters", "ascii");
        store.WriteInteger("Left", 5);
        EXPECT_TRUE(store.Flush());
    }
    SettingsStore store;
    EXPECT_EQ(store.ReadText("ProgramRules/Mill%201/Characters"), "iso840");
    EXPECT_FALSE(store.ReadText("ProgramRules/Mill%201/Percent").has_value());
    store.Remove("ProgramRules/Lathe");
    EXPECT_FALSE(store.ReadText("ProgramRules/Lathe/Characters").has_value());
    EXPECT_EQ(store.ReadText("ProgramRules/Mill%201/Characters"), "iso840");
    EXPECT_EQ(store.ReadInteger("Left"), 5);
}
