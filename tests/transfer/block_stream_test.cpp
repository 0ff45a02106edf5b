// Block splitting, the character filter, the end of block, empty blocks and the restart line,
// as a program streams through RebuildBlocks.

#include "tessel/transfer/BlockStream.h"

#include <gtest/gtest.h>

#include <random>

using namespace tessel;

namespace {

// Collects everything the sink received together with what RebuildBlocks reported.
struct Rebuilt {
    QByteArray bytes;
    StreamResult result;
};

// Feeds `data` at most `piece` bytes per read, so that blocks and CR LF pairs straddle reads.
Rebuilt Rebuild(const BlockRules& rules, const QByteArray& data, qint64 piece = 1 << 20)
{
    Rebuilt out;
    qint64 at = 0;
    const BlockSource source = [&](char* buffer, qint64 room) {
        // Takes the smallest of the room offered, the piece size and what is left, so with piece 1
        // every read gives one byte; once all bytes are given it returns 0.
        const qint64 n = std::min({room, piece, qint64(data.size()) - at});
        std::memcpy(buffer, data.constData() + at, size_t(n));
        at += n;
        return n;
    };
    // The sink always accepts, so these runs never end in a write failure.
    const BlockSink sink = [&](const char* bytes, qint64 size) {
        out.bytes.append(bytes, size);
        return true;
    };
    out.result = RebuildBlocks(rules, source, sink);
    return out;
}

// Only the end of block is set; every filter stays at its default.
BlockRules Rules(const char* eob = "\r\n")
{
    BlockRules rules;
    rules.endOfBlock = eob;
    return rules;
}

// Comments are filtered and empty blocks dropped together, the setting under which comment-only
// blocks disappear.
BlockRules CommentRules(const char* eob = "\r\n")
{
    BlockRules rules = Rules(eob);
    rules.filter.comments = true;
    rules.dropEmpty = true;
    return rules;
}

struct Case {
    const char* name;
    QByteArray in;
    QByteArray out;
};

// Each case is run once with whole reads and once a byte per read, and both outputs must match, so
// the result cannot depend on where the reads split.
void Check(const BlockRules& rules, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rebuild(rules, c.in).bytes, c.out);
        EXPECT_EQ(Rebuild(rules, c.in, 1).bytes, c.out) << "read one byte at a time";
    }
}

// With CR as the end of block, each of CR LF, a lone CR and a lone LF ends one block; LF then CR
// counts as two ends, and an empty source still gives one block.
TEST(BlockSplit, EveryLineEndBecomesTheEndOfBlock)
{
    Check(Rules("\r"), {
        {"CR LF", "G01 X1\r\nG01 X2\r\n", "G01 X1\rG01 X2\r"},
        {"lone CR", "A\rB\r", "A\rB\r"},
        {"lone LF", "A\nB\n", "A\rB\r"},
        {"mixed", "A\r\nB\rC\nD\r\n", "A\rB\rC\rD\r"},
        {"LF CR leaves an empty block", "A\n\rB\n", "A\r\rB\r"},
        {"CR CR leaves an empty block", "A\r\rB\n", "A\r\rB\r"},
        {"no final line end", "A\r\nB", "A\rB\r"},
        {"final CR", "A\r", "A\r"},
        {"empty source", "", "\r"},
        {"blank lines stay", "\n\n", "\r\r"},
    });
}

// One input holding all three line-end forms comes out with whichever end of block the rules name.
TEST(BlockSplit, AllThreeEndsOfBlock)
{
    const QByteArray in = "%\r\nO1\nG0\r";
    EXPECT_EQ(Rebuild(Rules("\r\n"), in).bytes, "%\r\nO1\r\nG0\r\n");
    EXPECT_EQ(Rebuild(Rules("\r"), in).bytes, "%\rO1\rG0\r");
    EXPECT_EQ(Rebuild(Rules("\n"), in).bytes, "%\nO1\nG0\n");
}

TEST(BlockSplit, CountsSourceLines)
{
    // "A\r\nB\n\rC" gives A, B, the empty block between LF and CR, and C, so 4 lines; an empty
    // source still counts as one.
    EXPECT_EQ(Rebuild(Rules(), "A\r\nB\n\rC").result.lines, 4);
    EXPECT_EQ(Rebuild(Rules(), "").result.lines, 1);
}

// A comment runs from ( to the first ), both removed; there is no nesting, and an unclosed comment
// ends with its block.
TEST(CharFilter, CommentsAndParentheses)
{
    Check(CommentRules(), {
        {"trailing comment keeps the space before it", "N20 G00 (RAPID)\n", "N20 G00 \r\n"},
        {"comment in the middle", "G0(A)X1\n", "G0X1\r\n"},
        {"unclosed comment runs to the end of the block", "G0 (OPEN\nX1\n", "G0 \r\nX1\r\n"},
        {"not nested", "G0 (A (B) C) X1\n", "G0  C) X1\r\n"},
        {"stray ) is ordinary", "G0 X1)\n", "G0 X1)\r\n"},
        {"comment-only block is dropped", "(TOOL 1)\nG0\n", "G0\r\n"},
        {"sequence number left alone is dropped", "N10 (TOOL CHANGE)\nN20 M6\n", "N20 M6\r\n"},
        {"percent survives", "%\n(X)\n%\n", "%\r\n%\r\n"},
        {"blank lines are dropped", "G0\n\n\r\nG1\n", "G0\r\nG1\r\n"},
        {"LF CR: its empty block is dropped", "A\n\rB\n", "A\r\nB\r\n"},
        {"empty source leaves nothing", "", ""},
        {"comment with NULs and spaces", QByteArray("G0(\0 A\0)X\n", 10), "G0X\r\n"},
    });
}

// Spaces are dropped only outside comments, and a block left as bare text is kept because
// dropEmpty is off.
TEST(CharFilter, SpacesSurviveInsideComments)
{
    BlockRules rules = Rules();
    rules.filter.spaces = true;
    Check(rules, {
        {"outside", "G0 X1 Y2\n", "G0X1Y2\r\n"},
        {"inside", "(A B) G0 X1\n", "(A B)G0X1\r\n"},
        {"unclosed", "G0 (A B\n", "G0(A B\r\n"},
        {"after a stray )", "A) B\n", "A)B\r\n"},
        {"blocks are not dropped for spaces", "N10 \n", "N10\r\n"},
    });
}

TEST(CharFilter, NullsAndListedCharacters)
{
    BlockRules rules = Rules();
    rules.filter.nulls = true;
    rules.filter.chars = QByteArray("/;\0\x80", 4);
    Check(rules, {
        {"NULs inside blocks", QByteArray("\0G0\0X1\0\n", 8), "G0X1\r\n"},
        {"listed characters", "/G0;X1\x80\n", "G0X1\r\n"},
        {"listed inside a kept comment", "G0(A/B)\n", "G0(AB)\r\n"},
    });

    // With the NUL filter off, a NUL in the list removes nothing.
    rules.filter.nulls = false;
    Check(rules, {
        {"a NUL in the list is no filter", QByteArray("G\0\n", 3), QByteArray("G\0\r\n", 4)},
    });

    // Listing a line end must not run blocks together.
    rules.filter.chars = "\r\n";
    Check(rules, {{"line ends listed", "A\r\nB\n", "A\r\nB\r\n"}});

    // Listed parentheses are removed as characters, and the comment text between them stays.
    rules.filter.chars = "()";
    Check(rules, {{"parentheses listed", "G0(A B)X\n", "G0A BX\r\n"}});
}

// Bytes from 0x80 up are passed on unchanged, apart from those inside the filtered comment.
TEST(CharFilter, HighBytesPassUnchanged)
{
    BlockRules rules = CommentRules();
    rules.filter.spaces = true;
    Check(rules, {{"0x80-0xFF", "G0 \xe9\xff\x80 (\xfc)\n", "G0\xe9\xff\x80\r\n"}});
}

// A block of NULs followed by % is not empty, so it is kept whole; NULs alone make an empty block,
// and it is dropped.
TEST(EmptyBlocks, NulBeforePercentKeepsThePercent)
{
    Check(CommentRules(), {
        {"NUL leader then %", QByteArray("\0\0%\n", 4), QByteArray("\0\0%\r\n", 5)},
        {"NULs alone", QByteArray("\0\0\n", 3), ""},
    });
}

TEST(Restart, BeginsAtTheChosenSourceLine)
{
    BlockRules rules = CommentRules();
    rules.firstLine = 4;
    // Lines 2 and 3 are dropped comments; line 4 is still line 4.
    const QByteArray in = "N10 G0\n(TOOL 2)\n(SPINDLE)\nN40 G1 X1\nN50 G1 X2\n";
    const Rebuilt r = Rebuild(rules, in);
    EXPECT_EQ(r.bytes, "N40 G1 X1\r\nN50 G1 X2\r\n");
    EXPECT_EQ(r.result.lines, 5);

    rules.firstLine = 3;   // a dropped line: the next kept one follows
    EXPECT_EQ(Rebuild(rules, in).bytes, "N40 G1 X1\r\nN50 G1 X2\r\n");
    // Both 0 and 1 mean sending starts from the first line.
    for (qint64 first : {0, 1}) {
        rules.firstLine = first;
        EXPECT_EQ(Rebuild(rules, in).bytes, "N10 G0\r\nN40 G1 X1\r\nN50 G1 X2\r\n");
    }
    // A start line past the end leaves nothing to send.
    rules.firstLine = 99;
    EXPECT_EQ(Rebuild(rules, in).bytes, "");
}

TEST(EiaCode, KeptBlocksGoThroughTheTable)
{
    const CodeTable table = BuiltInCodeTable();
    BlockRules rules = CommentRules("\r");
    rules.outputCode = &table;
    // "N1 (X)" is left as "N1 ", which is empty and dropped, so only % and its end of block are
    // coded.
    EXPECT_EQ(Rebuild(rules, "G01 X1\r\n").bytes, QByteArray::fromHex("67200110370180"));
    // Emptiness is judged on the characters, not on their codes.
    EXPECT_EQ(Rebuild(rules, "N1 (X)\n%\n").bytes, QByteArray::fromHex("0b80"));
}

TEST(LongBlocks, BlocksLongerThanTheReadBufferStayWhole)
{
    // A 3,000,000-byte block is longer than any single read, and it must reach the sink in one
    // piece.
    const QByteArray longBlock = "G1" + QByteArray(3'000'000, 'X');
    BlockRules rules = CommentRules("\n");
    // (A) makes a comment-only block that is dropped, (B) is cut from the end of the long block,
    // and G0 is given an end of block even though the source has none.
    const Rebuilt r = Rebuild(rules, "(A)\n" + longBlock + "(B)\r\nG0");
    EXPECT_EQ(r.result.status, StreamStatus::Done);
    EXPECT_EQ(r.bytes, longBlock + "\nG0\n");
}

TEST(Failures, ReadAndWriteFailuresStopTheStream)
{
    BlockRules rules = Rules();
    const BlockSink sink = [](const char*, qint64) { return true; };
    // A source that returns -1 stops the stream with ReadFailed.
    const BlockSource failing = [](char*, qint64) { return qint64(-1); };
    EXPECT_EQ(RebuildBlocks(rules, failing, sink).status, StreamStatus::ReadFailed);

    QByteArray data = "A\n";
    // This source gives its data on the first read and 0 after that.
    const BlockSource source = [&](char* buffer, qint64) {
        const qint64 n = data.size();
        std::memcpy(buffer, data.constData(), size_t(n));
        data.clear();
        return n;
    };
    const BlockSink full = [](const char*, qint64) { return false; };
    EXPECT_EQ(RebuildBlocks(rules, source, full).status, StreamStatus::WriteFailed);
}

// The rules written out step by step over a whole program in memory, to hold the streaming
// code against.
QByteArray Reference(const BlockRules& rules, QByteArray data)
{
    // A final line end is appended so every block is closed; an empty program therefore becomes
    // one empty block, as the streaming code produces.
    if (data.isEmpty() || (data.back() != '\r' && data.back() != '\n'))
        data.append('\n');
    const CharFilter& f = rules.filter;
    QByteArray out;
    qint64 line = 0;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype end = pos;
        // This scan always stops, because the data now ends in CR or LF.
        while (data[end] != '\r' && data[end] != '\n')
            ++end;
        QByteArray block;
        bool comment = false;
        for (qsizetype i = pos; i < end; ++i) {
            const char c = data[i];
            // The filter order matters: NULs go first, and spaces go only while outside a comment.
            if (f.nulls && c == '\0')
                continue;
            if (f.spaces && c == ' ' && !comment)
                continue;
            // The ( opens the comment before the comment check below, so with comments filtered
            // the ( itself is removed.
            if (c == '(')
                comment = true;
            // closing is taken before comment is cleared, so only a ) that ends a comment is
            // removed; a stray ) stays.
            const bool closing = c == ')' && comment && f.comments;
            if (c == ')')
                comment = false;
            if (comment && f.comments)
                continue;
            // A NUL is never removed by the list, which matches the NullsAndListedCharacters case.
            if (c != '\0' && f.chars.contains(c))
                continue;
            if (closing)
                continue;
            block.append(c);
        }
        // The end of block is added before the emptiness test, which therefore sees the line end.
        block.append(rules.endOfBlock);
        pos = end + 1;
        // CR followed by LF is one end; LF followed by CR stays two ends.
        if (data[end] == '\r' && pos < data.size() && data[pos] == '\n')
            ++pos;
        // The line is counted before the drop and start-line checks, so dropped lines still count
        // toward firstLine.
        ++line;
        if (rules.dropEmpty && IsEmptyBlock(block.constData(), block.size()))
            continue;
        if (line < rules.firstLine)
            continue;
        // The table codes the end of block too, after the emptiness decision was made on the
        // uncoded characters.
        if (rules.outputCode) {
            for (char& c : block)
                c = static_cast<char>((*rules.outputCode)[static_cast<unsigned char>(c)]);
        }
        out.append(block);
    }
    return out;
}

TEST(Reference, RandomProgramsMatchTheRulesStepByStep)
{
    // A fixed seed makes any failing round repeat exactly.
    std::mt19937 random(20240607);
    // The length is given so that the NUL inside the alphabet counts as one of its 15 bytes.
    const QByteArray alphabet("N01 X(A)\r\n\0%G\xb0;", 15);
    const char* eobs[] = {"\r\n", "\r", "\n"};
    const CodeTable table = BuiltInCodeTable();
    for (int round = 0; round < 4000; ++round) {
        BlockRules rules;
        rules.filter.nulls = random() & 1;
        rules.filter.spaces = random() & 1;
        rules.filter.comments = random() & 1;
        rules.filter.chars = (random() & 1) ? QByteArray(";A") : QByteArray();
        rules.endOfBlock = eobs[random() % 3];
        rules.dropEmpty = random() & 1;
        rules.firstLine = random() % 5;
        // About one round in four codes the output through the table.
        rules.outputCode = (random() & 3) == 0 ? &table : nullptr;
        QByteArray program;
        const int length = random() % 40;
        for (int i = 0; i < length; ++i)
            program.append(alphabet[random() % alphabet.size()]);
        // Pieces of 1 to 8 bytes make blocks and CR LF pairs straddle reads.
        const qint64 piece = 1 + random() % 8;
        const Rebuilt r = Rebuild(rules, program, piece);
        ASSERT_EQ(r.bytes, Reference(rules, program))
            << "program " << program.toHex().constData() << " piece " << piece;
        // The reported count must equal the bytes the sink actually received.
        ASSERT_EQ(r.result.bytesWritten, r.bytes.size());
    }
}

} // namespace
