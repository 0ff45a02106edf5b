// The operation line after a review and the prefix as the download gets it.

#include "tessel/lang/MessageTable.h"
#include "tessel/review/RestartTexts.h"

#include <gtest/gtest.h>

using namespace tessel;

TEST(RestartTexts, OperationLineForBlockAndPrefix)
{
    ClearMessageTable();
    struct Case {
        int block;
        QByteArray prefix;
        int number;
        QString line;
    };
    const Case cases[] = {
        {0, {}, 18, "Download"},
        {0, "T0101\r\n", 231, "Download with prefix"},
        {120, {}, 230, "Download starting at block: 120"},
        {120, "T0101\r\n", 229, "Download with prefix and starting at block: 120"},
    };
    for (const Case& c : cases) {
        const OperationLine line = RestartOperation(c.block, c.prefix);
        EXPECT_EQ(line.message.number, c.number) << c.block;
        EXPECT_EQ(Text(line.message) + line.rest, c.line) << c.block;
    }
    LoadLanguageBytes("230,\"Start bei Satz: \"\r\n");
    const OperationLine translated = RestartOperation(7, {});
    EXPECT_EQ(Text(translated.message) + translated.rest, "Start bei Satz: 7");
    ClearMessageTable();
}

TEST(RestartTexts, EveryPrefixLineEndsInCrLf)
{
    struct Case {
        QString typed;
        QByteArray prefix;
    };
    const Case cases[] = {
        {"", ""},
        {"G28 U0 W0\nT0101", "G28 U0 W0\r\nT0101\r\n"},
        {"G28 U0 W0\nT0101\n", "G28 U0 W0\r\nT0101\r\n"},   // a last empty line is no line
        {"A\r\nB\rC", "A\r\nB\r\nC\r\n"},
        {QString("A") + QChar::ParagraphSeparator + "B", "A\r\nB\r\n"},
        {"\n\n", "\r\n\r\n"},                                  // blank lines are kept
        {QString::fromLatin1("M98 P\xE9\xFF"), "M98 P\xE9\xFF\r\n"},  // bytes above 0x7F pass
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrefixFromEditorText(c.typed), c.prefix) << c.typed.toStdString();
}

TEST(RestartTexts, PrefixComesBackFromTheEditorUnchanged)
{
    for (const QByteArray& prefix : {QByteArray("T0101\r\n"), QByteArray("A\r\n\r\nB\r\n"),
                                    QByteArray("\r\n\r\n"), QByteArray("G0 X\xB0\r\n")})
        EXPECT_EQ(PrefixFromEditorText(PrefixToEditorText(prefix)), prefix);
}
