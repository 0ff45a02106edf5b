// The watch for an upload's End string: where in the program the End string counts, fed in
// one piece and byte by byte (the port hands over whatever one read brought).

#include "tessel/transfer/UploadEndWatch.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

TEST(UploadEndWatch, LeadingMarkDoesNotCount)
{
    struct Case {
        const char* name;
        QByteArray end;
        QByteArray received;
        qsizetype seenAfter;   // bytes fed when the End string counted; -1: never
    };
    const Case cases[] = {
        {"tape framed by %", "%", "%\nO1001\nN10 G00 X1\nM30\n%\n", 24},
        {"leader and punch-on before the mark", "%", QByteArray("\0\0\0\x12\r\n%\nN10\n%", 13), 13},
        {"rubbed-out frames before the mark", "%", "\x7f\xff%\nN10\n%", 9},
        {"empty tape: mark and end", "%", "%\n%", 3},
        {"only the leading mark", "%", QByteArray("\0\0%\r\n\0\0", 7), -1},
        {"program without a leading mark", "%", "N10\n%", 5},
        {"longer End string at the start", "M30", "M30\nN10\nM30\n", 11},
        {"End string after a program byte", "M30", " N1M30", 6},
        {"line ends as End string before the program", "\r\n\r\n", "\r\n\r\nN10\r\n\r\n", 11},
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
