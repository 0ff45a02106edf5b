#include "tessel/config/CaretText.h"

#include <gtest/gtest.h>
#include <random>

using namespace tessel;

namespace {

struct CaretCase {
    QByteArray decoded;
    QByteArray encoded;
};

void PrintTo(const CaretCase& c, std::ostream* os) { *os << c.encoded.toHex(' ').constData(); }

class CaretForms : public ::testing::TestWithParam<CaretCase> {};

TEST_P(CaretForms, EncodeWritesTheFormAndDecodeReadsItBack)
{
    EXPECT_EQ(EncodeCaretText(GetParam().decoded), GetParam().encoded);
    EXPECT_EQ(DecodeCaretText(GetParam().encoded), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(Writer, CaretForms, ::testing::Values(
    CaretCase{"\r\n", "^M^J"},
    CaretCase{QByteArray("\0", 1), "^@"},
    CaretCase{"%", "%"},
    CaretCase{"\x12" "G01", "^RG01"},
    CaretCase{"\x1A", "^Z"},
    CaretCase{"\x1B\x1F", "^[^_"},
    CaretCase{"\x1E", "^^"},
    CaretCase{"\x80", "^\xC0"},
    CaretCase{"\xBF", "^\xFF"},
    CaretCase{"\xC0\xCA\xCD\xE0", "\xC0\xCA\xCD\xE0"},
    CaretCase{"\xE1\xFF", "^!^?"},
    CaretCase{"^", "^\x9E"},
    CaretCase{" DC2 ", "^`DC2^`"},
    CaretCase{" ", "^`"},
    CaretCase{"a b", "a b"},
    CaretCase{"\x7F", "\x7F"}));

TEST(CaretText, DecoderTakesLowerCaseLetters)
{
    EXPECT_EQ(DecodeCaretText("^m^j"), "\r\n");
    EXPECT_EQ(DecodeCaretText("^["), "\x1B");
}

TEST(CaretText, CaretAtTheVeryEndStaysLiteral)
{
    EXPECT_EQ(DecodeCaretText("A^"), "A^");
    EXPECT_EQ(DecodeCaretText("^"), "^");
}

TEST(CaretText, EveryByteSurvivesTheRoundTrip)
{
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        EXPECT_EQ(DecodeCaretText(EncodeCaretText(one)), one) << b;
    }
}

// Whatever the writer makes must survive a line of the text file: no line end, no NUL,
// nothing at the end that the reader's trim removes.
TEST(CaretText, EncodedFormSurvivesTheLine)
{
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        QByteArray text(int(random() % 12) + 1, '\0');
        for (char& c : text)
            c = char(random() % 256);
        const QByteArray encoded = EncodeCaretText(text);
        EXPECT_FALSE(encoded.contains('\r') || encoded.contains('\n') || encoded.contains('\0'));
        EXPECT_GT(uint8_t(encoded.back()), 0x20);
        EXPECT_EQ(DecodeCaretText(encoded), text);
    }
}

} // namespace
