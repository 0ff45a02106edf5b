// The ASCII-to-EIA table, its translation file, and the way back for EIA uploads.

#include "tessel/transfer/CodeTable.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessel;

namespace {

QByteArray Encode(const CodeTable& table, QByteArrayView text)
{
    QByteArray coded;
    for (char c : text)
        coded.append(static_cast<char>(table[static_cast<unsigned char>(c)]));
    return coded;
}

TEST(BuiltInCodeTable, CodesDigitsLettersAndPunctuation)
{
    const CodeTable table = BuiltInCodeTable();
    EXPECT_EQ(Encode(table, "0123456789"), QByteArray::fromHex("20010213041516070819"));
    EXPECT_EQ(Encode(table, "ABCDEFGHI"), QByteArray::fromHex("616273647576676879"));
    EXPECT_EQ(Encode(table, "JKLMNOPQR"), QByteArray::fromHex("515243544546575849"));
    EXPECT_EQ(Encode(table, "STUVWXYZ"), QByteArray::fromHex("3223342526373829"));
    EXPECT_EQ(Encode(table, "\t\n\r #$%+-./"), QByteArray::fromHex("3e808010" "5b800b70406b31"));
    // The line G01 X1 with CR as end of block, as it goes on the tape.
    EXPECT_EQ(Encode(table, "G01 X1\r"), QByteArray::fromHex("67200110370180"));
}

TEST(BuiltInCodeTable, EverythingElseHasNoCode)
{
    const CodeTable table = BuiltInCodeTable();
    for (unsigned char c : QByteArrayView("az()\0*,;=\x7f\x80\xff", 12))
        EXPECT_EQ(table[c], kEiaNoCode) << int(c);
    EXPECT_EQ(table[256], kEiaNoCode);
    EXPECT_EQ(table[257], kEiaNoCode);
}

struct TranslationCase {
    const char* line;
    int index;       // entry that changes, -1 for none
    int value;
};

TEST(TranslationLine, AppliesOrIgnoresEachForm)
{
    const TranslationCase cases[] = {
        {"D36,128", 36, 128},          // entry by number
        {"$,128", 36, 128},            // entry by character
        {"A,97", 65, 97},
        {"D65,97", 65, 97},
        {" D65 , 97", 65, 97},         // key and value are trimmed
        {"D65,    97", 65, 9},         // the value is the first five characters after the comma
        {"D,12", 'D', 12},             // a lone D is the character D
        {"d65,12", 'd', 12},           // only an upper-case D takes a number
        {"Dx,12", 0, 12},              // a D key that is no number means entry 0
        {"AB,12", 'A', 12},            // a longer key takes its first character
        {"a,300", 'a', 44},            // low eight bits of the value
        {"a,-1", 'a', 255},
        {"a,x", 'a', 0},               // a value that is no number is 0
        {"a,", 'a', 0},
        {"a,,5", 'a', 0},              // only the first comma separates
        {",,12", -1, 0},               // nothing before the first comma
        {" ,12", -1, 0},
        {"**A,12", -1, 0},             // comment
        {"", -1, 0},
        {"A 12", -1, 0},               // no comma
        {"D256,12", -1, 0},            // index out of range
        {"D-1,12", -1, 0},
        {"D99999999999999999999,12", -1, 0},
    };
    for (const TranslationCase& tc : cases) {
        SCOPED_TRACE(tc.line);
        CodeTable table = BuiltInCodeTable();
        ApplyTranslationLine(table, tc.line);
        CodeTable expected = BuiltInCodeTable();
        if (tc.index >= 0)
            expected[tc.index] = static_cast<std::uint8_t>(tc.value);
        EXPECT_EQ(table, expected);
    }
}

TEST(TranslationText, ReadsEveryLineWhateverItsLength)
{
    CodeTable table = BuiltInCodeTable();
    const QByteArray longComment = "**" + QByteArray(300, 'x');
    const QByteArray longLine = "B,66" + QByteArray(200, ' ') + "junk";
    ApplyTranslationText(table, "** shop table\r\n\r\n" + longComment + "\na,97\r" + longLine + "\nD40,1\r\nbad line\n)");
    CodeTable expected = BuiltInCodeTable();
    expected['a'] = 97;
    expected['B'] = 66;
    expected['('] = 1;
    EXPECT_EQ(table, expected);
}

TEST(BuildCodeTable, AmendsTheBuiltInTableFromTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tessel.xlt");
    EXPECT_EQ(BuildCodeTable(path), BuiltInCodeTable());   // no file: the built-in table
    EXPECT_EQ(BuildCodeTable(QString()), BuiltInCodeTable());

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("** lower case as upper case\r\na,97\r\nD40,26\r\n");
    file.close();
    CodeTable expected = BuiltInCodeTable();
    expected['a'] = 97;
    expected['('] = 26;
    EXPECT_EQ(BuildCodeTable(path), expected);

    // Read anew each time.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("b,98\n");
    file.close();
    expected = BuiltInCodeTable();
    expected['b'] = 98;
    EXPECT_EQ(BuildCodeTable(path), expected);
}

TEST(EiaToAscii, DecodesTheLowestCharacterAndDropsTapeFill)
{
    const EiaDecodeTable decode = EiaToAsciiTable(BuiltInCodeTable());
    QByteArray tape = QByteArray::fromHex("0000" "0b80" "67200110370180" "ff" "45010100" "80" "7f");
    tape.resize(DecodeEia(tape.data(), tape.size(), decode));
    EXPECT_EQ(tape, QByteArray("%\nG01 X1\nN11\n"));
}

TEST(EiaToAscii, FollowsTheTranslationFile)
{
    CodeTable table = BuiltInCodeTable();
    ApplyTranslationText(table, "(,26\nA,80\n),80\n");   // ) and A share a code; ) is lower
    const EiaDecodeTable decode = EiaToAsciiTable(table);
    EXPECT_EQ(decode[26], '(');
    EXPECT_EQ(decode[80], ')');
    EXPECT_EQ(decode[0x61], -1);   // A's old code is no longer used
    EXPECT_EQ(decode[kEiaEndOfBlock], '\n');
}

} // namespace
