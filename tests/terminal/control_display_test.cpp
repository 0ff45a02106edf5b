// How received and typed characters are shown in the three display modes.
#include "tessel/terminal/ControlDisplay.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

const MnemonicTable kTable = BuildMnemonicTable();

struct ShownCase {
    const char* bytes;
    int size;
    DisplayMode mode;
    const char* shown;
};

// Named after the mode and the bytes in hex: "Expand_410d0a".
void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << (c.mode == DisplayMode::Standard ? "Standard_" : c.mode == DisplayMode::Expand ? "Expand_" : "None_")
        << QByteArray(c.bytes, c.size).toHex().constData();
}

class ReceivedTextTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ReceivedTextTest, ShowsEachByteInTheModesForm)
{
    const ShownCase& c = GetParam();
    EXPECT_EQ(ReceivedText(QByteArray(c.bytes, c.size), c.mode, kTable), QString::fromLatin1(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Modes, ReceivedTextTest, ::testing::Values(
    ShownCase{"A\r\n", 3, DisplayMode::Standard, "A^M^J"},
    ShownCase{"A\r\n", 3, DisplayMode::Expand, "A<CR><LF>"},
    ShownCase{"A\r\n", 3, DisplayMode::None, "A__"},
    ShownCase{" ", 1, DisplayMode::Standard, " "},
    ShownCase{" ", 1, DisplayMode::Expand, "<SP>"},
    ShownCase{" ", 1, DisplayMode::None, "_"},
    ShownCase{"\x1b", 1, DisplayMode::Standard, "^["},
    ShownCase{"\x1b", 1, DisplayMode::Expand, ""},
    ShownCase{"\x1f", 1, DisplayMode::Expand, ""},
    ShownCase{"\x1a", 1, DisplayMode::Expand, "<SUB>"},
    ShownCase{"\x7f", 1, DisplayMode::Standard, "_"},
    ShownCase{"\x7f", 1, DisplayMode::Expand, "<0x7F>"},
    ShownCase{"\xff", 1, DisplayMode::Standard, "_"},
    ShownCase{"\xff", 1, DisplayMode::Expand, "<0xFF>"},
    ShownCase{"\x80", 1, DisplayMode::Expand, "<0x80>"},
    ShownCase{"\xe9", 1, DisplayMode::None, "_"},
    ShownCase{"\0", 1, DisplayMode::Standard, ""},
    ShownCase{"\0", 1, DisplayMode::Expand, "<NUL>"},
    ShownCase{"\0", 1, DisplayMode::None, "_"},
    ShownCase{"\x11\x13", 2, DisplayMode::Expand, "<DC1><DC3>"},
    ShownCase{"\x11\x13", 2, DisplayMode::Standard, "^Q^S"},
    ShownCase{"!~", 2, DisplayMode::None, "!~"},
    ShownCase{"<b>x</b>", 8, DisplayMode::Standard, "<b>x</b>"}));

TEST(MnemonicTable, NamesCodesZeroToTwentySixAndSpaceOnly)
{
    EXPECT_EQ(kTable[0], "<NUL>");
    EXPECT_EQ(kTable[9], "<HT>");
    EXPECT_EQ(kTable[13], "<CR>");
    EXPECT_EQ(kTable[26], "<SUB>");
    for (int code = 27; code <= 31; ++code)
        EXPECT_TRUE(kTable[static_cast<std::size_t>(code)].isEmpty()) << code;
    EXPECT_EQ(kTable[32], "<SP>");
}

TEST(TypedText, DeleteIsShownAsItselfWhenTypedButNotWhenReceived)
{
    // Typed text shows 33 to 127 as themselves; received text stops at 126.
    EXPECT_EQ(TypedText(0x7f, DisplayMode::Expand, kTable), QString(QChar(0x7f)));
    EXPECT_EQ(ReceivedText("\x7f", DisplayMode::Expand, kTable), "<0x7F>");
    EXPECT_EQ(TypedText('A', DisplayMode::None, kTable), "A");
    EXPECT_EQ(TypedText(' ', DisplayMode::Expand, kTable), "<SP>");
    EXPECT_EQ(TypedText(8, DisplayMode::Standard, kTable), "^H");
}

TEST(DisplayModeFor, StandardWinsOverExpandWhichWinsOverNone)
{
    EXPECT_EQ(DisplayModeFor(false, false), DisplayMode::None);
    EXPECT_EQ(DisplayModeFor(true, false), DisplayMode::Expand);
    EXPECT_EQ(DisplayModeFor(false, true), DisplayMode::Standard);
    EXPECT_EQ(DisplayModeFor(true, true), DisplayMode::Standard);
}

TEST(PastedKeys, LineEndsAreTypedAsEnter)
{
    const std::pair<QString, QString> cases[] = {
        {"N10 G00", "N10 G00"},
        {"N10\nN20\n", "N10\rN20\r"},
        {"N10\r\nN20\r\n", "N10\rN20\r"},
        {"N10\rN20", "N10\rN20"},
        {"\n\r\n\r", "\r\r\r"},
    };
    for (const auto& [pasted, typed] : cases)
        EXPECT_EQ(PastedKeys(pasted), typed) << pasted.toStdString();
}

} // namespace
