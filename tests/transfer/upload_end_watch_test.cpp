// The watch for an upload's End string, fed in one piece and byte by byte (the port hands over
// whatever one read brought).

#include "tessel/transfer/UploadEndWatch.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

TEST(UploadEndWatch, SeesTheEndStringWhereverTheReadsSplitIt)
{
    struct Case {
        const char* name;
        QByteArray end;
        QByteArray received;
        qsizetype seenAfter;   // bytes fed when the End string counted; -1: never
    };
    const Case cases[] = {
        {"program ending in %", "%", "N10\n%", 5},
        {"longer End string", "M30", "N10\nM30\n", 7},
        {"no End string in the data", "%", "N10\nM30\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UploadEndWatch whole(c.end);
        EXPECT_EQ(whole.Feed(c.received.constData(), c.received.size()), c.seenAfter >= 0);
        EXPECT_EQ(whole.Seen(), c.seenAfter >= 0);

        UploadEndWatch bytes(c.end);
        qsizetype seenAfter = -1;
        for (qsizetype i = 0; i < c.received.size(); ++i) {
            if (bytes.Feed(c.received.constData() + i, 1)) {
                EXPECT_EQ(seenAfter, -1) << "counted twice";
                seenAfter = i + 1;
            }
        }
        EXPECT_EQ(seenAfter, c.seenAfter);
    }
}

TEST(UploadEndWatch, CountsOnceAndNeverWithoutAnEndString)
{
    UploadEndWatch watch("%");
    EXPECT_TRUE(watch.Feed("N10\n%", 5));
    EXPECT_FALSE(watch.Feed("%", 1));
    EXPECT_TRUE(watch.Seen());

    UploadEndWatch none{QByteArray()};
    EXPECT_FALSE(none.Feed("N10\n%", 5));
    EXPECT_FALSE(none.Seen());
}

} // namespace
