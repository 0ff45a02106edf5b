// The program check: programs with each kind of finding and clean ones, held to the rules of
// an ISO 840 control that wants % and O numbers, of a plain ASCII control, of a control that
// takes anything, and of an EIA machine; each finding with its block.

#include "tessel/config/ConfigFile.h"
#include "tessel/transfer/ProgramCheck.h"
#include "tessel/transfer/ProgramCheckText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tessel;

namespace tessel {
// Findings in a failure message: kind, block, sample, length.
void PrintTo(const ProgramFinding& f, std::ostream* os)
{
    *os << "{kind " << int(f.kind) << ", block " << f.block << ", \"" << f.sample.toStdString() << "\", " << f.length << "}";
}
} // namespace tessel

namespace {

using K = FindingKind;

ProgramRules Iso840Control()
{
    ProgramRules rules;
    rules.characters = ProgramCharacters::Iso840;
    rules.percentFrame = true;
    rules.programNumber = "O(?!0+(?![0-9]))[0-9]{1,4}(?![0-9])";
    rules.programNumberText = "O and 1 to 4 digits";
    rules.blockEnd = ControlBlockEnd::Lf;
    rules.blockLimit = 20;
    return rules;
}

ProgramRules AsciiControl()
{
    ProgramRules rules;
    rules.characters = ProgramCharacters::Ascii;
    return rules;
}

ProgramRules PlainLanguageControl()
{
    ProgramRules rules = AsciiControl();
    rules.programNumber = "0 +BEGIN +PGM +[^ ]+ +(MM|INCH)(?![A-Z])";
    rules.programNumberText = "0 BEGIN PGM name MM";
    rules.blockEnd = ControlBlockEnd::CrLf;
    return rules;
}

ProgramRules AnyCharacters()
{
    return ProgramRules{};
}

ProgramRules EiaTape()
{
    ProgramRules rules;
    rules.characters = ProgramCharacters::Eia;
    return rules;
}

MachineConfig Machine(const std::function<void(MachineConfig&)>& change = {})
{
    MachineConfig m = NewMachineConfig();
    m.eob = int16_t(EndOfBlock::Lf);
    if (change)
        change(m);
    return m;
}

struct Case {
    const char* what;
    QByteArray program;
    ProgramRules rules;
    std::vector<ProgramFinding> expected;
    MachineConfig machine = Machine();
};

const QByteArray kClean = "%\nO1234 (PLATE)\nG90 G54 G00 X0 Y0\nM30\n%\n";

TEST(ProgramCheck, FindsEachKindInItsBlockAndNothingInCleanPrograms)
{
    const CodeTable eia = BuiltInCodeTable();
    const std::vector<Case> cases = {
        // Clean programs.
        {"an ISO program", kClean, Iso840Control(), {}},
        {"CR LF line ends", QByteArray(kClean).replace("\n", "\r\n"), Iso840Control(), {}},
        {"blank lines around it", "\n\n" + kClean + "\n\n", Iso840Control(), {}},
        {"a UTF-8 byte-order mark the download leaves out", "\xEF\xBB\xBF" + kClean, Iso840Control(), {}},
        {"macro signs", "%\nO1234\n#100=[#101*2]/3\nM30\n%\n", Iso840Control(), {}},
        {"a block of exactly the limit", "%\nO1234\nG01 X100.000 Y20.000\nM30\n%\n", Iso840Control(), {}},
        {"text after the start's %", "%PLATE\nO1234\nM30\n%\n", Iso840Control(), {}},
        {"lower case on an ASCII control", "O1 (tool 2)\nm30\n", AsciiControl(), {}},
        {"a plain-language program", "0 BEGIN PGM 113 MM\n1 L X+0 R0 FMAX ;\n2 END PGM 113 MM\n",
         PlainLanguageControl(), {}, Machine([](MachineConfig& m) { m.eob = int16_t(EndOfBlock::CrLf); })},
        {"anything on a control that takes anything", "g0\tx1 \xe9\x01;\n", AnyCharacters(), {}},
        {"an EIA program", "%\nO1234\nG90 X1.0\nM30\n", EiaTape(), {},
         Machine([](MachineConfig& m) { m.charCode = int16_t(CharacterCode::Eia); m.eob = int16_t(EndOfBlock::Cr); })},

        // Characters.
        {"lower case", "%\nO1234\ng0 x1.\nM30\n%\n", Iso840Control(), {{K::Lowercase, 3, "gx"}}},
        {"a comma and a double quote", "%\nO1234\nG1 X1,2\n(1/2\" DRILL)\nM30\n%\n", Iso840Control(),
         {{K::OutsideCharacters, 3, ","}, {K::OutsideCharacters, 4, "\""}}},
        {"a byte beyond ASCII", "%\nO1234\n(\xe9T\xe9)\nM30\n%\n", Iso840Control(), {{K::NotAscii, 3, "\xe9"}}},
        {"a tab", "%\nO1234\nG0\tX1\nM30\n%\n", Iso840Control(), {{K::Tab, 3, "\t"}}},
        {"a tab on an ASCII control", "O1\nG0\tX1\n", AsciiControl(), {{K::Tab, 2, "\t"}}},
        {"a control character on an ASCII control", "O1\nG0\x02X1\n", AsciiControl(), {{K::OutsideCharacters, 2, "\x02"}}},
        {"characters without an EIA code", "%\nO1234\nG90 (X) g1\nM30\n", EiaTape(),
         {{K::OutsideCharacters, 3, "()g"}},
         Machine([](MachineConfig& m) { m.charCode = int16_t(CharacterCode::Eia); m.eob = int16_t(EndOfBlock::Cr); })},

        // %.
        {"no % before", "O1234\nM30\n%\n", Iso840Control(), {{K::NoPercentAtStart, 1, {}}}},
        {"no % after", "%\nO1234\nM30\n", Iso840Control(), {{K::NoPercentAtEnd, 3, {}}}},
        {"no % at all", "O1234\nM30\n", Iso840Control(), {{K::NoPercentAtStart, 1, {}}, {K::NoPercentAtEnd, 2, {}}}},
        {"only a %", "%\n", Iso840Control(), {{K::NoPercentAtEnd, 1, {}}}},
        {"an empty program", "", Iso840Control(), {{K::NoPercentAtStart, 1, {}}}},
        {"a doubled % at the start", "%\n%\nO1234\nM30\n%\n", Iso840Control(),
         {{K::ProgramNumber, 2, "%"}, {K::SecondPercent, 2, "%"}}},
        {"%% to start", "%%\nO1234\nM30\n%\n", Iso840Control(), {{K::SecondPercent, 1, "%"}}},
        {"a % inside the program", "%\nO1234\n(50% FEED)\nM30\n%\n", Iso840Control(), {{K::SecondPercent, 3, "%"}}},
        {"a doubled % at the end", "%\nO1234\nM30\n%%\n", Iso840Control(), {{K::SecondPercent, 4, "%"}}},
        {"a % after the end", "%\nO1234\nM30\n%\n%\n", Iso840Control(), {{K::SecondPercent, 4, "%"}}},

        // Program number.
        {"five digits", "%\nO12345\nM30\n%\n", Iso840Control(), {{K::ProgramNumber, 2, "O12345"}}},
        {"program zero", "%\nO0000\nM30\n%\n", Iso840Control(), {{K::ProgramNumber, 2, "O0000"}}},
        {"no number at all", "%\nG90 G54 G00 X0 Y0 Z100.\nM30\n%\n", Iso840Control(),
         {{K::LongBlock, 2, {}, 23}, {K::ProgramNumber, 2, "G90 G54 G00 X0 Y0 Z100."}}},
        {"a plain-language program without its header", "1 L X+0 R0 FMAX\n2 END PGM 113 MM\n",
         PlainLanguageControl(), {{K::ProgramNumber, 1, "1 L X+0 R0 FMAX"}},
         Machine([](MachineConfig& m) { m.eob = int16_t(EndOfBlock::CrLf); })},

        // Block length: what the machine gets, line end not counted.
        {"a block over the limit", "%\nO1234\nG01 X100.000 Y20.0000\nM30\n%\n", Iso840Control(), {{K::LongBlock, 3, {}, 21}}},
        {"spaces the machine's filter drops", "%\nO1234\nG01 X100.000   Y20.000\nM30\n%\n", Iso840Control(), {},
         Machine([](MachineConfig& m) { m.downSpaces = 1; })},

        // End of block.
        {"CR alone to an LF control", kClean, Iso840Control(), {{K::EndOfBlockSetting, 0, "\r"}},
         Machine([](MachineConfig& m) { m.eob = int16_t(EndOfBlock::Cr); })},
        {"LF alone to a CR LF control", "0 BEGIN PGM 113 MM\n2 END PGM 113 MM\n", PlainLanguageControl(),
         {{K::EndOfBlockSetting, 0, "\n"}}},
        {"CR LF to an LF control", kClean, Iso840Control(), {},
         Machine([](MachineConfig& m) { m.eob = int16_t(EndOfBlock::CrLf); })},
        {"a ';' typed as the end of block", "%\nO1234;\nG90 G54 ;\nM30\n%\n", Iso840Control(),
         {{K::SemicolonEndOfBlock, 2, ";"}, {K::SemicolonEndOfBlock, 3, ";"}}},
        {"a ';' inside a block", "%\nO1234\nG90;G54\nM30\n%\n", Iso840Control(), {{K::OutsideCharacters, 3, ";"}}},

        // What the machine's filter removes never reaches the control.
        {"lower case in a comment the filter drops", "%\nO1234 (tool 2 - 1/2\" drill)\nM30\n%\n", Iso840Control(), {},
         Machine([](MachineConfig& m) { m.downComments = 1; })},
        {"a filtered character", "%\nO1234\nG1 X1,2\nM30\n%\n", Iso840Control(), {},
         Machine([](MachineConfig& m) { m.downFilterChars = ","; })},
    };
    for (const Case& c : cases) {
        const ProgramCheckResult result = CheckProgram(c.program, c.machine, c.rules, eia);
        EXPECT_EQ(result.findings, c.expected) << c.what;
        EXPECT_EQ(result.findingCount, qint64(c.expected.size())) << c.what;
        EXPECT_EQ(result.Clean(), c.expected.empty()) << c.what;
    }
}

TEST(ProgramCheck, ManyFindingsAreCountedPastThoseKept)
{
    QByteArray program;
    for (int i = 0; i < 2 * kMaxFindingsKept; ++i)
        program += "g1\n";
    ProgramRules rules;
    rules.characters = ProgramCharacters::Iso840;
    const ProgramCheckResult result = CheckProgram(program, Machine(), rules, BuiltInCodeTable());
    EXPECT_EQ(result.findingCount, 2 * kMaxFindingsKept);
    ASSERT_EQ(qsizetype(result.findings.size()), kMaxFindingsKept);
    EXPECT_EQ(result.findings.back().block, kMaxFindingsKept);
    EXPECT_EQ(result.blocks, 2 * kMaxFindingsKept);
}

// A program file is read a piece at a time: blocks across the pieces, far beyond the first
// piece, come out as the same findings as from the bytes.
TEST(ProgramCheck, AFileGivesWhatItsBytesGive)
{
    QTemporaryDir dir;
    QByteArray program = "\xEF\xBB\xBF%\nO1234\n";
    for (int i = 0; i < 40000; ++i)
        program += i % 9973 == 0 ? "G01 x1.0 Y2.0\n" : "G01 X1.0 Y2.0\n";
    program += QByteArray(300000, 'X') + "\nM30\n";
    const QString path = dir.filePath("long.nc");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(program), program.size());
    file.close();

    const CodeTable eia = BuiltInCodeTable();
    const ProgramCheckResult fromFile = CheckProgramFile(path, Machine(), Iso840Control(), eia);
    const ProgramCheckResult fromBytes = CheckProgram(program, Machine(), Iso840Control(), eia);
    EXPECT_FALSE(fromFile.failure.has_value());
    EXPECT_EQ(fromFile.findings, fromBytes.findings);
    EXPECT_EQ(fromFile.blocks, 40004);
    ASSERT_EQ(fromFile.findings.size(), 7u);   // five lower-case x, the long block, no % after
    EXPECT_EQ(fromFile.findings[0], (ProgramFinding{K::Lowercase, 3, "x", 0}));
    EXPECT_EQ(fromFile.findings[5], (ProgramFinding{K::LongBlock, 40003, {}, 300000}));
    EXPECT_EQ(fromFile.findings[6].kind, K::NoPercentAtEnd);

    const ProgramCheckResult missing = CheckProgramFile(dir.filePath("gone.nc"), Machine(), Iso840Control(), eia);
    ASSERT_TRUE(missing.failure.has_value());
    EXPECT_EQ(missing.failure->file, dir.filePath("gone.nc"));
    EXPECT_FALSE(missing.Clean());
}

TEST(ProgramCheckReport, ListsEachFindingWithItsBlockAndCountsTheRest)
{
    const ProgramRules rules = Iso840Control();
    ProgramCheckResult result;
    result.findings = {{K::EndOfBlockSetting, 0, "\r", 0},
                       {K::Lowercase, 3, "gx", 0},
                       {K::NotAscii, 4, "\xe9\x80", 0},
                       {K::ProgramNumber, 2, "O12345", 0},
                       {K::LongBlock, 7, {}, 31}};
    result.findingCount = 9;
    EXPECT_EQ(ProgramCheckReport(result, rules, 4),
              "What this control may refuse:\n"
              "Data Specifications:  the machine ends blocks with CR; the control needs LF\n"
              "Block: 3  lower-case letters: g x\n"
              "Block: 4  bytes beyond ASCII: 0xE9 0x80\n"
              "Block: 2  a program number the control does not take (O12345); it takes O and 1 to 4 digits\n"
              "... and 5 more");
    EXPECT_EQ(ProgramCheckReport(ProgramCheckResult{}, rules), "Nothing found that this control would refuse.");
    EXPECT_EQ(FindingText(result.findings[4], rules), "31 characters in the block; the control takes 20");
}

} // namespace
