#include "tessel/lang/MessageTable.h"
#include "tessel/lang/TextDecoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessel;

namespace {

class LanguageFile : public ::testing::Test {
protected:
    void SetUp() override { ClearMessageTable(); }
    void TearDown() override { ClearMessageTable(); }

    QString Write(const QByteArray& bytes)
    {
        const QString path = dir.filePath("tessel.lan");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(LanguageFile, MissingFileLeavesTheEnglishTexts)
{
    EXPECT_FALSE(LoadLanguageFile(dir.filePath("tessel.lan")));
    for (int n = -1; n <= kMessageSlots; ++n)
        EXPECT_FALSE(HasMessage(n)) << n;
    EXPECT_EQ(MessageText(176), QString());
}

TEST_F(LanguageFile, DirectoryIsNoLanguageFile)
{
    EXPECT_FALSE(LoadLanguageFile(dir.path()));
}

TEST_F(LanguageFile, ReadsMessagesAndSkipsComments)
{
    ASSERT_TRUE(LoadLanguageFile(Write("* German texts\r\n176,Bereit\r\n\r\n13,Verbinden\r\n")));
    EXPECT_EQ(MessageText(176), "Bereit");
    EXPECT_EQ(MessageText(13), "Verbinden");
    EXPECT_FALSE(HasMessage(177));
}

TEST_F(LanguageFile, ReadingAgainStartsFromAnEmptyTable)
{
    LoadLanguageBytes("13,Verbinden\n");
    LoadLanguageBytes("176,Bereit\n");
    EXPECT_FALSE(HasMessage(13));
    EXPECT_TRUE(HasMessage(176));
}

struct LineCase {
    const char* line;
    int number;
    const char* expected;  // nullptr: no message in that slot
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class MessageLine : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override { ClearMessageTable(); }
};

TEST_P(MessageLine, GivesTheSlotItsText)
{
    const LineCase c = GetParam();
    LoadLanguageBytes(QByteArray(c.line) + "\r\n");
    if (c.expected) {
        EXPECT_TRUE(HasMessage(c.number));
        EXPECT_EQ(MessageText(c.number), QString::fromUtf8(c.expected));
    } else {
        EXPECT_FALSE(HasMessage(c.number));
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, MessageLine, ::testing::Values(
    LineCase{"176,Bereit", 176, "Bereit"},
    LineCase{"  176,   Bereit  ", 176, "Bereit"},
    LineCase{"176,\"Bereit \"", 176, "Bereit "},
    LineCase{"176,\"  Bereit\"", 176, "  Bereit"},
    LineCase{"176,Bereit ", 176, "Bereit"},
    LineCase{"176,Be\"reit", 176, "Be"},
    LineCase{"176,a,b", 176, "a,b"},
    LineCase{"\t176,Bereit\t", 176, "Bereit"},
    LineCase{"176 ,Bereit", 176, nullptr},
    LineCase{"+176,Bereit", 176, "Bereit"},
    LineCase{"17x6,Bereit", 176, nullptr},
    LineCase{"176", 176, nullptr},
    LineCase{"176 Bereit", 176, nullptr},
    LineCase{"*176,Bereit", 176, nullptr},
    LineCase{"0,Null", 0, nullptr},
    LineCase{"1,Eins", 1, "Eins"},
    LineCase{"498,Letzte", 498, "Letzte"},
    LineCase{"499,Font", 499, nullptr},
    LineCase{"500,Weiter", 500, "Weiter"},
    LineCase{"999,Zuletzt", 999, "Zuletzt"},
    LineCase{"1000,Zu gross", 1000, nullptr},
    LineCase{"-176,Negativ", 176, nullptr},
    LineCase{"99999999999999,Riesig", 176, nullptr},
    LineCase{"176,", 176, nullptr},
    LineCase{"176,\"", 176, nullptr},
    LineCase{"176,\"\"", 176, nullptr},
    LineCase{",Bereit", 176, nullptr}));

TEST_F(LanguageFile, LaterLineReplacesTheEarlierText)
{
    LoadLanguageBytes("13,Verbinden\n13,Anschliessen\n");
    EXPECT_EQ(MessageText(13), "Anschliessen");
}

TEST_F(LanguageFile, EmptyLaterLineLeavesTheSlotEmpty)
{
    LoadLanguageBytes("13,Verbinden\n13,\"\n");
    EXPECT_FALSE(HasMessage(13));
}

TEST_F(LanguageFile, PrimaryFontFillsSlot499Only)
{
    LoadLanguageBytes("PRIMARYFONT   \"MS Sans Serif\"\r\n");
    EXPECT_EQ(PrimaryFontName(), "MS Sans Serif");
    EXPECT_EQ(MessageText(kPrimaryFontSlot), "MS Sans Serif");
    for (int n = kFirstMessage; n < kMessageSlots; ++n)
        EXPECT_FALSE(HasMessage(n) && n != kPrimaryFontSlot) << n;
}

TEST_F(LanguageFile, PrimaryFontForms)
{
    LoadLanguageBytes("PRIMARYFONT Arial Narrow\n");
    EXPECT_EQ(PrimaryFontName(), "Arial Narrow");
    LoadLanguageBytes("PRIMARYFONT\n");
    EXPECT_EQ(PrimaryFontName(), QString());
    LoadLanguageBytes("PRIMARYFONT \"\n");
    EXPECT_EQ(PrimaryFontName(), QString());
    LoadLanguageBytes("primaryfont Arial\n");
    EXPECT_EQ(PrimaryFontName(), QString());
}

TEST_F(LanguageFile, LongLineGivesItsFirst399CharactersAndEndsTheReading)
{
    const QByteArray text(600, 'x');
    LoadLanguageBytes("5," + text + "\n6,danach\n");
    EXPECT_EQ(MessageText(5), QString(kMaxLanguageLineChars - 2, 'x'));
    EXPECT_FALSE(HasMessage(6));
}

TEST_F(LanguageFile, LineOfExactly399CharactersIsWhole)
{
    LoadLanguageBytes("5," + QByteArray(kMaxLanguageLineChars - 2, 'x') + "\n6,danach\n");
    EXPECT_EQ(MessageText(5).size(), kMaxLanguageLineChars - 2);
    EXPECT_EQ(MessageText(6), "danach");
}

TEST_F(LanguageFile, LimitCountsCharactersNotBytes)
{
    QByteArray umlauts;
    for (int i = 0; i < kMaxLanguageLineChars - 2; ++i)
        umlauts += "\xC3\xA4";  // ä in UTF-8
    LoadLanguageBytes("5," + umlauts + "\n6,danach\n");
    EXPECT_EQ(MessageText(5), QString(kMaxLanguageLineChars - 2, QChar(0xE4)));
    EXPECT_EQ(MessageText(6), "danach");
}

TEST_F(LanguageFile, Utf8WithAndWithoutByteOrderMark)
{
    LoadLanguageBytes("\xEF\xBB\xBF" "176,Gr\xC3\xBC\xC3\x9F Gott\r\n");
    EXPECT_EQ(MessageText(176), QString::fromUtf8("Grüß Gott"));
    LoadLanguageBytes("176,\xE2\x82\xAC 5\n");
    EXPECT_EQ(MessageText(176), QString::fromUtf8("€ 5"));
}

TEST_F(LanguageFile, AnythingElseIsWindows1252)
{
    LoadLanguageBytes("176,Gr\xFC\xDF Gott \x80 \x93x\x94\r\n");
    EXPECT_EQ(MessageText(176), QString::fromUtf8("Grüß Gott € “x”"));
    // A byte-order mark before bytes that are not UTF-8 does not make the file UTF-8.
    LoadLanguageBytes("\xEF\xBB\xBF\n176,\xE9t\xE9\n");
    EXPECT_EQ(MessageText(176), QString::fromUtf8("été"));
}

TEST_F(LanguageFile, EveryLineEndWorks)
{
    LoadLanguageBytes("13,Verbinden\r50,Zur\xC3\xBC" "cksetzen\n51,Halt");
    EXPECT_EQ(MessageText(13), "Verbinden");
    EXPECT_EQ(MessageText(50), QString::fromUtf8("Zurücksetzen"));
    EXPECT_EQ(MessageText(51), "Halt");
}

TEST(TextDecoding, Utf8Validation)
{
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xC3"));              // cut short
    EXPECT_FALSE(IsValidUtf8("\x80"));
}

TEST(TextDecoding, Windows1252UndefinedBytesKeepTheirValue)
{
    EXPECT_EQ(FromWindows1252("\x81\x8D\x8F\x90\x9D"), QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
    EXPECT_EQ(FromWindows1252("\xA0\xFF"), QString::fromUtf16(u"\u00A0\u00FF"));
}

} // namespace
