// The restart assistant's reading of a program: the prefix it suggests for the modal state the
// skipped blocks set up, the warnings for what it cannot carry over, and the blocks of words
// as controls read them.

#include "tessel/review/NcBlock.h"
#include "tessel/review/PrefixSuggestion.h"
#include "tessel/review/RestartMessages.h"
#include "tessel/lang/MessageTable.h"

#include <gtest/gtest.h>

#include <string>

namespace tessel {
namespace {

constexpr const char* kComment = kSafeMoveComment;

ProgramText Program(const QByteArray& bytes)
{
    ProgramText program;
    program.SetBytes(bytes);
    return program;
}

std::string Joined(const QList<QByteArray>& blocks)
{
    return QByteArray(blocks.join('|')).toStdString();
}

struct PrefixCase {
    const char* name;
    QByteArray program;
    int restartBlock;   // from 1, as the window counts
    std::string prefix; // blocks joined by '|'
    QByteArray toolChange = "M06";
};

TEST(PrefixSuggestion, RestoresTheModalStateTheSkippedBlocksSetUp)
{
    const std::string c = kComment;
    const PrefixCase cases[] = {
        {"nothing set up", "%\nN10 X1\n", 2, "G40 G80|" + c},
        {"the first block skips nothing", "G21 G90\nX1\n", 1, "G40 G80|" + c},
        {"the restart block itself is not read", "G20\nG21 T1 M06\n", 2, "G20|G40 G80|" + c},
        {"plane, units, distance, work offset", "%\nG21\nG18 G91 G55\nX1\n", 4, "G21|G18 G40 G80 G91 G55|" + c},
        {"words run together, small letters", "g20g17g90g59\nx1\n", 2, "G20|G17 G40 G80 G90 G59|" + c},
        {"the last of each group counts", "G20 G17 G90 G54\nG21 G19 G91 G56\nX1\n", 3, "G21|G19 G40 G80 G91 G56|" + c},
        {"extended work offset", "G54.1 P7\nX1\n", 2, "G40 G80 G54.1 P7|" + c},
        {"extended work offset, no spaces", "G54.1P12\nX1\n", 2, "G40 G80 G54.1 P12|" + c},
        {"tool change and length offset", "T5 M06\nG43 H5 Z50.\nX1\n", 3, "G40 G80|T5 M06|G43 H5|" + c},
        {"the tool called up next", "T5 M06\nT6\nX1\n", 3, "G40 G80|T5 M06|T6|" + c},
        {"M6 written short", "T07M6\nX1\n", 2, "G40 G80|T07 M06|" + c},
        {"called up, never changed to", "T5\nX1\n", 2, "G40 G80|T5|" + c},
        {"changed to the tool called up blocks before", "T3\nG00 X0\nM06\nX1\n", 4, "G40 G80|T3 M06|" + c + "|G00"},
        {"G49 ends the length offset", "G43 H5\nG49\nX1\n", 3, "G40 G80|" + c},
        {"the H after G43 in its block", "G44 Z10 H3\nX1\n", 2, "G40 G80|G44 H3|" + c},
        {"spindle on", "S1200 M03\nX1\n", 2, "G40 G80|S1200 M03|" + c},
        {"spindle reverse, M4", "S800 M4\nX1\n", 2, "G40 G80|S800 M04|" + c},
        {"M05 stops the spindle, the speed stays", "S1200 M03\nM05\nX1\n", 3, "G40 G80|S1200|" + c},
        {"M30 stops spindle and coolant", "S900 M03\nM08\nM30\nX1\n", 4, "G40 G80|S900|" + c},
        {"flood coolant", "M08\nX1\n", 2, "G40 G80|M08|" + c},
        {"mist coolant, M7", "M7\nX1\n", 2, "G40 G80|M07|" + c},
        {"mist and flood", "M07\nM08\nX1\n", 3, "G40 G80|M08|M07|" + c},
        {"M09 ends both", "M07\nM08\nM09\nX1\n", 4, "G40 G80|" + c},
        {"feed and move mode", "G01 X1 F250.\nX2\n", 2, "G40 G80|" + c + "|G01 F250."},
        {"arc mode, G2", "G2 X1 Y1 R1 F100\nX2\n", 2, "G40 G80|" + c + "|G02 F100"},
        {"rapid mode, no feed", "G0 X0\nX2\n", 2, "G40 G80|" + c + "|G00"},
        {"comments are not read", "(G21 T9 M06)\nG20 ; G21 M08\nX1\n", 3, "G20|G40 G80|" + c},
        {"optional blocks are read", "/M08\n/1 S500 M03\nX1\n", 3, "G40 G80|S500 M03|M08|" + c},
        {"a lathe's turret: a T word changes the tool", "T0101\nG96 S180 M03\nX1\n", 3,
         "G40 G80|T0101|G96 S180 M03|" + c, ""},
        {"G97 after G96: speed in revolutions again", "G96 S180\nG97 S1500 M04\nX1\n", 3, "G40 G80|G97 S1500 M04|" + c},
        {"line ends CR and CR LF", "G21\rT2 M06\r\nX1", 3, "G21|G40 G80|T2 M06|" + c},
        {"everything, in the order a control wants it",
         "%\nO1000\nN10 G21\nN20 G17 G90 G54\nN30 T12 M06\nN40 T15\nN50 S2500 M03\nN60 G43 H12 Z25.\n"
         "N70 M08\nN80 G01 Z-2. F180\nN90 X40.\n", 11,
         "G21|G17 G40 G80 G90 G54|T12 M06|T15|S2500 M03|G43 H12|M08|" + c + "|G01 F180"},
    };
    for (const PrefixCase& k : cases) {
        SCOPED_TRACE(k.name);
        const ProgramText program = Program(k.program);
        const PrefixSuggestion suggestion = SuggestPrefix(program, k.restartBlock - 1, k.toolChange);
        EXPECT_EQ(Joined(suggestion.blocks), k.prefix);
        EXPECT_TRUE(suggestion.warnings.empty());
    }
}

struct WarningCase {
    const char* name;
    QByteArray program;
    int restartBlock;
    std::vector<CarryOverWarning> warnings;   // lines from 0
};

TEST(PrefixSuggestion, SaysWhatItCannotCarryOverWithItsLine)
{
    using K = CarryOverKind;
    const WarningCase cases[] = {
        {"subprogram and macro calls", "M98 P1000\nG65 P9010 A1.\nM99\nX1\n", 4,
         {{K::SubprogramCall, 0, "M98 P1000"}, {K::SubprogramCall, 1, "G65 P9010"}, {K::SubprogramCall, 2, "M99"}}},
        {"macro variables and statements", "#101=5\nG01 X#101\nIF[#1GT2]GOTO10\nx[#2+1]\nX1\n", 5,
         {{K::Macro, 0, "#101"}, {K::Macro, 1, "X#101"}, {K::Macro, 2, "IF"}, {K::Macro, 3, "X[#2+1]"}}},
        {"a canned cycle still active", "G81 Z-5. R1. F100\nX10.\nX20.\n", 3, {{K::CannedCycle, 0, "G81"}}},
        {"G80 ends the cycle", "G83 Z-5. Q1. R1.\nG80\nX1\n", 3, {}},
        {"a move code ends the cycle", "G73 Z-5. Q1. R1.\nG00 Z50.\nX1\n", 3, {}},
        {"coordinate rotation", "G68 X0 Y0 R30.\nX1\n", 2, {{K::Rotation, 0, "G68"}}},
        {"G69 ends the rotation", "G68 X0 Y0 R30.\nG69\nX1\n", 3, {}},
        {"scaling", "G51 X0 Y0 P2\nX1\n", 2, {{K::Scaling, 0, "G51"}}},
        {"G50 ends the scaling", "G51 X0 Y0 P2\nG50\nX1\n", 3, {}},
        {"shifts", "G52 X10.\nG92 X0 Y0\nX1\n", 3, {{K::Shift, 0, "G52"}, {K::Shift, 1, "G92"}}},
        {"G92.1 ends the G92 shift", "G92 X0\nG92.1\nX1\n", 3, {}},
        {"cutter compensation", "G41 D1 X0\nX1\n", 2, {{K::CutterCompensation, 0, "G41"}}},
        {"G40 ends the compensation", "G42 D1 X0\nG40 X1\nX2\n", 3, {}},
        {"in the order of their lines", "G81 Z-1.\nM98 P1\nX1\n", 3,
         {{K::CannedCycle, 0, "G81"}, {K::SubprogramCall, 1, "M98 P1"}}},
        {"only the skipped blocks count", "X1\nM98 P1\nG68 R5.\n", 2, {}},
        {"within a comment it is no call", "(M98 P1 G68 #1)\nX1\n", 2, {}},
    };
    for (const WarningCase& k : cases) {
        SCOPED_TRACE(k.name);
        const ProgramText program = Program(k.program);
        const PrefixSuggestion suggestion = SuggestPrefix(program, k.restartBlock - 1, "M06");
        EXPECT_EQ(suggestion.warnings, k.warnings);
        // Whatever it warns of, the prefix still cancels compensation and cycles first.
        ASSERT_FALSE(suggestion.blocks.isEmpty());
        EXPECT_TRUE(suggestion.blocks.front().contains("G40 G80"));
    }
}

TEST(PrefixSuggestion, WarningTextsNameTheBlockFromOneAndTheWord)
{
    ClearMessageTable();
    EXPECT_EQ(CarryOverText({CarryOverKind::SubprogramCall, 11, "M98 P1000"}),
              "Block 12: M98 P1000 calls a subprogram or macro; what it sets is not carried over");
    EXPECT_EQ(CarryOverText({CarryOverKind::CannedCycle, 0, "G81"}),
              "Block 1: the canned cycle G81 is still active; the prefix cancels it");
    // A language file translates each of them by its number.
    LoadLanguageBytes("497,Satz %1: Fräserradiuskorrektur %2 aktiv\n");
    EXPECT_EQ(CarryOverText({CarryOverKind::CutterCompensation, 4, "G42"}),
              QString::fromUtf8("Satz 5: Fräserradiuskorrektur G42 aktiv"));
    ClearMessageTable();
}

TEST(PrefixSuggestion, TheEditorShowsOneBlockALine)
{
    PrefixSuggestion suggestion;
    suggestion.blocks = {"G21", "G40 G80"};
    EXPECT_EQ(suggestion.EditorText(), "G21\nG40 G80\n");
}

struct WordCase {
    const char* name;
    QByteArray block;
    std::string words;   // "letter value" pairs joined by '|'
    bool optional = false;
    QByteArray macro = {};
};

TEST(NcBlock, ReadsWordsAsControlsDo)
{
    const WordCase cases[] = {
        {"spaces between words", "N10 G01 X-2.5 Y.5 F300", "N10|G01|X-2.5|Y.5|F300"},
        {"no spaces at all", "N10G90G54G17X1.Y2.", "N10|G90|G54|G17|X1.|Y2."},
        {"small letters", "g1x2f3", "G1|X2|F3"},
        {"a space between letter and number", "G 01 X 5", "G01|X5"},
        {"comments in brackets and after a semicolon", "G01 (X5 Y5) X1 ; Y9", "G01|X1"},
        {"an unclosed comment runs to the end", "G01 (X5", "G01"},
        {"tape marks and program numbers", "%", ""},
        {"block delete", "/N20 M08", "N20|M08", true},
        {"block delete with its switch", "/2 M08", "M08", true},
        {"a slash later is no block delete", "X1 /Y2", "X1|Y2", false},
        {"a letter without a number", "X G01", "G01"},
        {"a macro variable", "#1=#2+5", "", false, "#1"},
        {"a word whose value is a variable", "G01 X#24 F100", "G01|F100", false, "X#24"},
        {"a macro statement", "WHILE[#1LT5]DO1", "", false, "WHILE"},
    };
    for (const WordCase& k : cases) {
        SCOPED_TRACE(k.name);
        NcBlock block;
        ReadNcBlock(k.block, block);
        QList<QByteArray> words;
        for (const NcWord& word : block.words)
            words << word.Text();
        EXPECT_EQ(Joined(words), k.words);
        EXPECT_EQ(block.optional, k.optional);
        EXPECT_EQ(block.macro, k.macro);
    }
}

TEST(NcBlock, CodesCountTenthsSoDecimalsStandApart)
{
    NcBlock block;
    ReadNcBlock("G1 G01 G1.0 G54.1 M06 M6. G92.15 G-1 G1.2.3", block);
    std::vector<int> codes;
    for (const NcWord& word : block.words)
        codes.push_back(word.Code());
    EXPECT_EQ(codes, (std::vector<int>{10, 10, 10, 541, 60, 60, 921, -1, -1}));
    ReadNcBlock("N0120 P-3 T0101 N1.5", block);
    EXPECT_EQ(block.words[0].Integer(), 120);
    EXPECT_EQ(block.words[1].Integer(), -1);
    EXPECT_EQ(block.words[2].Integer(), 101);
    EXPECT_EQ(block.words[3].Integer(), -1);
}

} // namespace
} // namespace tessel
