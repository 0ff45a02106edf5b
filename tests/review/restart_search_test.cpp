// Finding the restart block: by sequence number, and by tool change, on programs with and
// without sequence numbers.

#include "tessel/review/RestartSearch.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tessel {
namespace {

ProgramText Program(const QByteArray& bytes)
{
    ProgramText program;
    program.SetBytes(bytes);
    return program;
}

// The same program without its sequence numbers.
QByteArray WithoutSequenceNumbers(const QByteArray& program)
{
    return QString::fromLatin1(program).remove(QRegularExpression(QStringLiteral("N\\d+ ?"))).toLatin1();
}

TEST(RestartSearch, SequenceNumberFromAfterTheCaretThenFromTheTop)
{
    const ProgramText program = Program("%\nN10 G21\nn20t1m06\nN0030 X1\n(N40)\n/N50 M08\nN10 X2\n%\n");
    struct Case {
        qint64 number, afterLine, line;
    };
    const Case cases[] = {
        {30, -1, 3},   // leading zeros are the same number
        {20, -1, 2},   // small letters, no spaces
        {50, -1, 5},   // an optional block has its number
        {10, -1, 1},
        {10, 1, 6},    // the next one after the caret
        {10, 6, 1},    // none after it: from the top again
        {40, -1, -1},  // in a comment it is no number
        {60, -1, -1},
        {-5, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "N" << c.number << " after line " << c.afterLine);
        EXPECT_EQ(FindSequenceNumber(program, c.number, c.afterLine), c.line);
    }
    // A program without sequence numbers has none to go to.
    EXPECT_EQ(FindSequenceNumber(Program(WithoutSequenceNumbers(program.Bytes())), 10, -1), -1);
}

TEST(RestartSearch, ToolChangesBothWaysWithAndWithoutSequenceNumbers)
{
    const QByteArray numbered = "%\nN10 T1 M06\nN20 G01 X1\nN30 T2\nN40 M6\nN50 X2\nN60 (T3 M06)\nN70 t3m06\nN80 X3\n%\n";
    struct Case {
        qint64 from;
        SearchDirection direction;
        const char* code;
        qint64 line;
    };
    using D = SearchDirection;
    const Case cases[] = {
        {0, D::Forward, "M06", 1},
        {1, D::Forward, "M06", 4},    // T2 alone only calls the tool up; M6 changes it
        {4, D::Forward, "M06", 7},    // the change in a comment is none
        {7, D::Forward, "M06", -1},   // no wrap
        {9, D::Backward, "M06", 7},
        {7, D::Backward, "M06", 4},
        {1, D::Backward, "M06", -1},
        {0, D::Forward, "", 1},       // a lathe: every T word turns the turret
        {1, D::Forward, "", 3},
        {3, D::Forward, "", 7},
        {9, D::Backward, "", 7},
        {3, D::Backward, "", 1},
    };
    for (const QByteArray& text : {numbered, WithoutSequenceNumbers(numbered)}) {
        const ProgramText program = Program(text);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << text.left(8).toStdString() << " from " << c.from << " code " << c.code);
            EXPECT_EQ(FindToolChange(program, c.from, c.direction, ReadToolChangeCode(c.code)), c.line);
        }
    }
}

TEST(RestartSearch, ToolChangeCodeAsWritten)
{
    for (const char* text : {"M06", "M6", "m06", " M6 "}) {
        const ToolChangeCode code = ReadToolChangeCode(text);
        EXPECT_EQ(code.letter, 'M') << text;
        EXPECT_EQ(code.code, 60) << text;
    }
    EXPECT_EQ(ReadToolChangeCode("").letter, 0);
    EXPECT_EQ(ReadToolChangeCode("M06 M08").letter, 0);
}

} // namespace
} // namespace tessel
