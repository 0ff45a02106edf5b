// The time display: elapsed time every second, rate and remaining time from the sixth second
// every third second, the 18:12:15 ceiling and an empty remaining time while the rate is 0.

#include "tessel/transfer/TransferClock.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

TEST(TransferClock, FormatsHoursMinutesSecondsAndWrapsAtADay)
{
    EXPECT_EQ(FormatClock(0), "00:00:00");
    EXPECT_EQ(FormatClock(59), "00:00:59");
    EXPECT_EQ(FormatClock(3661), "01:01:01");
    EXPECT_EQ(FormatClock(65535), "18:12:15");
    EXPECT_EQ(FormatClock(24 * 3600 + 5), "00:00:05");
}

TEST(TransferClock, RateAndRemainingShowFromTheSixthSecondEveryThird)
{
    struct Case { qint64 ms; bool shown; };
    const Case cases[] = {
        {0, false}, {999, false}, {3000, false}, {5999, false}, {6000, true}, {6999, true},
        {7000, false}, {8000, false}, {9000, true}, {12500, true}, {13000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const TimeFigures f = TimeFiguresAt(c.ms, 100000, 6000);
        EXPECT_EQ(f.cps.has_value(), c.shown);
        EXPECT_EQ(f.remaining.has_value(), c.shown);
        EXPECT_EQ(f.elapsed, FormatClock(c.ms / 1000));
    }
}

TEST(TransferClock, RateUsesTheWholeElapsedTime)
{
    const TimeFigures f = TimeFiguresAt(6000, 96000, 6000);
    EXPECT_EQ(*f.cps, "1000");
    EXPECT_EQ(*f.remaining, "00:01:30");
    // Past a day the elapsed panel wraps but the rate does not.
    const TimeFigures day = TimeFiguresAt((24 * 3600 + 9) * 1000LL, 1000000000, 86409LL * 10);
    EXPECT_EQ(day.elapsed, "00:00:09");
    EXPECT_EQ(*day.cps, "10");
}

TEST(TransferClock, RemainingTimeIsCappedAndEmptyWithoutARate)
{
    EXPECT_EQ(*TimeFiguresAt(6000, 10'000'000'000LL, 6).remaining, "18:12:15");
    const TimeFigures slow = TimeFiguresAt(9000, 1000, 5);
    EXPECT_EQ(*slow.cps, "0");
    ASSERT_TRUE(slow.remaining.has_value());
    EXPECT_TRUE(slow.remaining->isEmpty());
    // Nothing sent yet: the remaining panel is left as it is.
    EXPECT_FALSE(TimeFiguresAt(9000, 1000, 0).remaining.has_value());
    // More sent than the total (a resent file): no negative time.
    EXPECT_EQ(*TimeFiguresAt(6000, 100, 600).remaining, "00:00:00");
}

TEST(TransferClock, MonotonicClockStartsAtZero)
{
    TransferClock clock;
    EXPECT_EQ(clock.ElapsedMs(), 0);
    clock.Restart();
    EXPECT_GE(clock.ElapsedMs(), 0);
    EXPECT_LT(clock.ElapsedMs(), 60000);
}

} // namespace
