// Searching the log and the name a saved log gets, without the window.
#include "tessel/review/LogSearch.h"

#include <QList>
#include <gtest/gtest.h>

using namespace tessel;

TEST(FindNextInLog, WalksTheOccurrencesInOrderAndStopsAtTheLast)
{
    const QString text = "Out->G0\nIn-->g0 ok\nOut->xg0";
    QList<qsizetype> found;
    qsizetype at = 0;
    bool selected = false;
    for (int i = 0; i < 5; ++i) {
        const qsizetype next = FindNextInLog(text, "G0", at, selected);
        if (next < 0)
            break;
        found.append(next);
        at = next;
        selected = true;
    }
    EXPECT_EQ(found, (QList<qsizetype>{5, 13, 25}));
}

TEST(FindNextInLog, MatchesAnyLetterCaseAndInsideWords)
{
    EXPECT_EQ(FindNextInLog("xxPORT opened", "port", 0, false), 2);
    EXPECT_EQ(FindNextInLog("xxport", "PoRt", 0, false), 2);
}

TEST(FindNextInLog, WithoutASelectionTheCaretsOwnPlaceCounts)
{
    EXPECT_EQ(FindNextInLog("abcabc", "abc", 0, false), 0);
    EXPECT_EQ(FindNextInLog("abcabc", "abc", 0, true), 3);
    EXPECT_EQ(FindNextInLog("abcabc", "abc", 3, true), -1);
}

TEST(FindNextInLog, EmptySearchTextFindsNothing)
{
    EXPECT_EQ(FindNextInLog("abc", "", 0, false), -1);
    EXPECT_EQ(FindNextInLog("", "a", 0, false), -1);
}

TEST(LogSaveName, AddsLogOnlyToANameWithoutExtension)
{
    EXPECT_EQ(LogSaveName("/home/op/session"), "/home/op/session.log");
    EXPECT_EQ(LogSaveName("/home/op/session.txt"), "/home/op/session.txt");
    EXPECT_EQ(LogSaveName("/home/op/session.LOG"), "/home/op/session.LOG");
    EXPECT_EQ(LogSaveName("/home/op.d/session"), "/home/op.d/session.log");
    EXPECT_EQ(LogSaveName(""), "");
}
