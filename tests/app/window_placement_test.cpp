#include "tessel/app/WindowPlacement.h"
#include "tessel/platform/system/SettingsStore.h"

#include <QFile>
#include <QList>
#include <QRect>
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

TEST(PlaceOnScreens, APlaceOffEveryScreenIsCentredOnTheNearestOne)
{
    const QRect left(0, 0, 1920, 1050);      // primary, less its panel
    const QRect right(1920, 0, 1280, 1024);
    const QSize window(616, 175);
    struct Case {
        const char* name;
        QPoint saved;
        QList<QRect> screens;
        QPoint opened;
    };
    const Case cases[] = {
        {"on the primary screen", {100, 80}, {left, right}, {100, 80}},
        {"on the second screen", {2500, 600}, {left, right}, {2500, 600}},
        {"partly off, its top on a screen", {1700, 900}, {left}, {1700, 900}},
        {"the second screen gone", {2500, 600}, {left}, {652, 437}},
        {"below every screen after a smaller scale", {300, 1500}, {left, right}, {652, 437}},
        {"right of the second screen", {4000, 100}, {left, right}, {2252, 424}},
        {"only the bottom edge on a screen", {200, -170}, {left}, {652, 437}},
        {"no screens known", {9000, 9000}, {}, {9000, 9000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceOnScreens(QRect(c.saved, window), c.screens), c.opened);
    }
}
