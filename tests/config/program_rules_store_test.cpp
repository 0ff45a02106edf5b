// The program rules kept per machine name in the window settings store.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/ProgramRulesStore.h"
#include "tessel/platform/system/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessel;

namespace {

class ProgramRulesStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Ini() const { return dir.path() + "/settings.ini"; }
    void SetUp() override { SettingsStore::UseFileForTesting(Ini()); }
    void TearDown() override { SettingsStore::UseFileForTesting(QString()); }
};

ProgramRules FanucLike()
{
    ProgramRules rules;
    rules.characters = ProgramCharacters::Iso840;
    rules.percentFrame = true;
    rules.programNumber = "O[0-9]{1,4}";
    rules.programNumberText = "O and 1 to 4 digits";
    rules.blockLimit = 128;
    rules.blockEnd = ControlBlockEnd::Lf;
    rules.checkBeforeSend = true;
    return rules;
}

TEST_F(ProgramRulesStoreTest, RulesComeBackUnderAnyMachineName)
{
    const QByteArray names[] = {"Mill 1", "Cell/2 [A]", "Dreh\xe9 \\ 50%", "ProgramRules"};
    {
        SettingsStore store;
        ProgramRulesChanges changes;
        for (const QByteArray& name : names)
            changes.written.emplace_back(name, FanucLike());
        ApplyProgramRulesChanges(store, changes);
        ASSERT_TRUE(store.Flush());
    }
    SettingsStore store;
    for (const QByteArray& name : names)
        EXPECT_EQ(ReadProgramRules(store, name), FanucLike()) << name.toStdString();
    EXPECT_FALSE(ReadProgramRules(store, "Cell").has_value());
}

TEST_F(ProgramRulesStoreTest, RemovedNamesLoseTheirRulesAndFallBackToTheMachinesOwn)
{
    SettingsStore store;
    ApplyProgramRulesChanges(store, {{{"Lathe", FanucLike()}, {"Mill", FanucLike()}}, {}});
    ApplyProgramRulesChanges(store, {{}, {"Lathe"}});
    EXPECT_FALSE(ReadProgramRules(store, "Lathe").has_value());
    EXPECT_TRUE(ReadProgramRules(store, "Mill").has_value());

    MachineConfig lathe = NewMachineConfig();
    lathe.name = "Lathe";
    lathe.charCode = 1;
    EXPECT_EQ(ProgramRulesFor(store, lathe).characters, ProgramCharacters::Eia);
    EXPECT_FALSE(ProgramRulesFor(store, lathe).checkBeforeSend);
    lathe.name = "Mill";
    EXPECT_EQ(ProgramRulesFor(store, lathe), FanucLike());
}

// Rewriting a machine's rules leaves nothing of the old ones behind.
TEST_F(ProgramRulesStoreTest, WritingAgainReplacesTheRulesWhole)
{
    SettingsStore store;
    ApplyProgramRulesChanges(store, {{{"Mill", FanucLike()}}, {}});
    ProgramRules plain;
    plain.characters = ProgramCharacters::Ascii;
    ApplyProgramRulesChanges(store, {{{"Mill", plain}}, {}});
    EXPECT_EQ(ReadProgramRules(store, "Mill"), plain);
}

TEST_F(ProgramRulesStoreTest, DamagedEntriesReadAsNone)
{
    const struct { const char* what; const char* ini; bool readable = false; } cases[] = {
        {"a whole entry", "Characters=ascii\nBlockEnd=lf\nPercent=1\nBlockLimit=0\nCheckBeforeSend=1\n", true},
        {"an unknown character set", "Characters=klingon\nBlockEnd=lf\nPercent=1\nBlockLimit=0\nCheckBeforeSend=1\n"},
        {"a negative limit", "Characters=ascii\nBlockEnd=lf\nPercent=1\nBlockLimit=-4\nCheckBeforeSend=1\n"},
        {"a flag that is no number", "Characters=ascii\nBlockEnd=lf\nPercent=yes\nBlockLimit=0\nCheckBeforeSend=1\n"},
        {"a key missing", "Characters=ascii\nPercent=1\nBlockLimit=0\nCheckBeforeSend=1\n"},
    };
    for (const auto& c : cases) {
        QFile file(Ini());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[ProgramRules]\n") + QByteArray(c.ini).replace("\n", "\nMill/").prepend("Mill/").chopped(5));
        file.close();
        SettingsStore store;
        EXPECT_EQ(ReadProgramRules(store, "Mill").has_value(), c.readable) << c.what;
    }
}

} // namespace
