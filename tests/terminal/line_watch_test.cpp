// The terminal's line watch: the diagnosis over the first characters since the port opened,
// kept once made, forgotten at the next opening.

#include "WrongFormatBytes.h"

#include "tessel/terminal/LineWatch.h"

#include <gtest/gtest.h>

#include <bit>

using namespace tessel;
using tessel::test::SevenEvenReadAsEight;

namespace {

const LineFormat k8N1{8, LineParity::None, 1};

const QByteArray kProgram = "%\r\nO1001 (FLANGE)\r\nN10 G90 G54 G00 X0 Y0\r\nN20 M03 S1200\r\nM30\r\n%\r\n";

TEST(LineWatch, NamesTheFormatOnceEnoughHasComeAndKeepsIt)
{
    LineWatch watch;
    watch.Start(k8N1);
    const QByteArray read = SevenEvenReadAsEight(kProgram);
    EXPECT_FALSE(watch.Take(read.first(10), std::nullopt));
    EXPECT_TRUE(watch.Text().isEmpty());
    EXPECT_TRUE(watch.Take(read.sliced(10), std::nullopt));
    EXPECT_EQ(watch.Diagnosis().kind, LineDiagnosis::Kind::Format);
    EXPECT_EQ(watch.Diagnosis().likely, (LineFormat{7, LineParity::Even, 1}));
    EXPECT_TRUE(watch.Text().startsWith("The characters received look like 7E sent and read as 8N1")) << watch.Text().toStdString();
    // More of the same says nothing new.
    EXPECT_FALSE(watch.Take(read, std::nullopt));

    watch.Start(k8N1);
    EXPECT_TRUE(watch.Text().isEmpty());
    EXPECT_FALSE(watch.Take(kProgram, std::nullopt));
}

// Counts a tick behind the characters do not take back what was said.
TEST(LineWatch, AnEarlyCountDoesNotUndoTheDiagnosis)
{
    const LineFormat k7E1{7, LineParity::Even, 1};
    LineWatch watch;
    watch.Start(k7E1);
    LineErrorCounts counted;
    for (char c : kProgram)
        counted.parity += std::popcount(unsigned(static_cast<unsigned char>(c))) % 2;
    ASSERT_TRUE(watch.Take(kProgram, counted));   // 8 bits, no parity, read as 7E1
    EXPECT_EQ(watch.Diagnosis().likely.dataBits, 8);
    EXPECT_FALSE(watch.Take("N30 G01 X1.\r\n", counted));   // the count has not caught up yet
    EXPECT_EQ(watch.Diagnosis().likely.dataBits, 8);
}

TEST(LineWatch, OnlyTheFirstCharactersAreLookedAt)
{
    LineWatch watch;
    watch.Start(k8N1);
    QByteArray plenty;
    while (plenty.size() < LineWatch::kSample)
        plenty += kProgram;
    EXPECT_FALSE(watch.Take(plenty, std::nullopt));
    EXPECT_FALSE(watch.Take(SevenEvenReadAsEight(kProgram), std::nullopt));
    EXPECT_EQ(watch.Diagnosis().kind, LineDiagnosis::Kind::None);
}

} // namespace
