// The rows the terminal view holds its text in, and the view's limit.
#include "tessel/terminal/ViewRows.h"

#include <gtest/gtest.h>

using namespace tessel;

TEST(SplitIntoRows, FillsTheCurrentRowThenStartsFullRows)
{
    EXPECT_EQ(SplitIntoRows("abcdefghij", 2, 4), (QStringList{"ab", "cdef", "ghij"}));
    EXPECT_EQ(SplitIntoRows("abc", 0, 4), (QStringList{"abc"}));
    EXPECT_EQ(SplitIntoRows("abcd", 0, 4), (QStringList{"abcd"}));
    EXPECT_EQ(SplitIntoRows("abcde", 0, 4), (QStringList{"abcd", "e"}));
}

TEST(SplitIntoRows, AFullRowGivesAnEmptyFirstPiece)
{
    EXPECT_EQ(SplitIntoRows("ab", 4, 4), (QStringList{"", "ab"}));
    EXPECT_EQ(SplitIntoRows("ab", 9, 4), (QStringList{"", "ab"}));
}

TEST(SplitIntoRows, NothingToSplitGivesOneEmptyPiece)
{
    EXPECT_EQ(SplitIntoRows("", 3, 4), (QStringList{""}));
}

TEST(SplitIntoRows, JoinedPiecesAreTheText)
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text.append(QChar('a' + i % 26));
    for (int used : {0, 1, 69, 70}) {
        const QStringList pieces = SplitIntoRows(text, used, 70);
        EXPECT_EQ(pieces.join(QString()), text);
        for (qsizetype i = 1; i < pieces.size(); ++i)
            EXPECT_LE(pieces[i].size(), 70);
    }
}

TEST(ViewRowLimit, HoldsAtMostOneMegabyteOfText)
{
    for (int columns : {1, 7, 70, 80, 133}) {
        const int rows = ViewRowLimit(columns);
        EXPECT_LE(qint64(rows) * columns, kViewCapChars) << columns;
        EXPECT_GT(qint64(rows + 1) * columns, kViewCapChars) << columns;
    }
    EXPECT_EQ(ViewRowLimit(0), kViewCapChars);
}
