#include "tessel/app/WindowPlacement.h"
#include "tessel/platform/system/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessel;

class WindowPlacementTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override { SettingsStore::UseFileForTesting(dir.path() + "/placement.ini"); }
    void TearDown() override { SettingsStore::UseFileForTesting(QString()); }
    void WriteIni(const QByteArray& content)
    {
        QFile file(dir.path() + "/placement.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TEST_F(WindowPlacementTest, RoundTrip)
{
    {
        SettingsStore store;
        EXPECT_TRUE(WriteWindowPlacement(store, 120, -5, kLayoutButtonsLeft | kLayoutMinimised));
    }
    const SettingsStore store;
    const WindowPlacement placement = ReadWindowPlacement(store);
    EXPECT_EQ(placement.left, 120);
    EXPECT_EQ(placement.top, -5);
    EXPECT_EQ(placement.state, kLayoutButtonsLeft | kLayoutMinimised);
}

TEST_F(WindowPlacementTest, FirstRunHasNothing)
{
    const SettingsStore store;
    const WindowPlacement placement = ReadWindowPlacement(store);
    EXPECT_FALSE(placement.left || placement.top || placement.state);
}

TEST_F(WindowPlacementTest, ReadingStopsAtTheFirstMissingValue)
{
    WriteIni("[General]\nLeft=40\nState=1\n");
    const SettingsStore store;
    const WindowPlacement placement = ReadWindowPlacement(store);
    EXPECT_EQ(placement.left, 40);
    EXPECT_FALSE(placement.top.has_value());
    EXPECT_FALSE(placement.state.has_value()); // not reached
}

TEST_F(WindowPlacementTest, UnwritableStoreIsReported)
{
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore::UseFileForTesting(dir.path() + "/blocker/placement.ini");
    SettingsStore store;
    EXPECT_FALSE(WriteWindowPlacement(store, 1, 2, 0));
}
