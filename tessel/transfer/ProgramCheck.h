#pragma once
// The program check: what in an NC program this machine's control will not take, block by
// block, before it is sent. It looks at the blocks as the machine gets them (after the
// machine's download filter, before EIA coding) and holds them to the machine's program rules:
//   - characters: bytes beyond ASCII, tabs, lower case and characters outside ISO 840 on an
//     ISO 840 control, characters the EIA code table has no code for on an EIA machine;
//   - % (when the control wants the program framed by it): missing before or after the
//     program, or a second one, where the control stops reading;
//   - the program number in the first block, when the control accepts only one form;
//   - blocks longer than the control's limit;
//   - an end of block the control will not see: the machine's end of block lacks the byte
//     the control ends blocks at, or a ';' stands where the block ends on an ISO 840 control.
// Blocks are numbered from 1 as the review window and the download count them; a finding on
// the machine's settings rather than a block has block 0. A pure function of the program's
// bytes, the machine's settings and its rules.

#include "tessel/config/MachineConfig.h"
#include "tessel/config/ProgramRules.h"
#include "tessel/transfer/CodeTable.h"
#include "tessel/transfer/FileFailure.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tessel {

enum class FindingKind {
    NotAscii,
    Tab,
    Lowercase,
    OutsideCharacters,
    NoPercentAtStart,
    NoPercentAtEnd,
    SecondPercent,
    ProgramNumber,
    LongBlock,
    EndOfBlockSetting,
    SemicolonEndOfBlock,
};

struct ProgramFinding {
    FindingKind kind = FindingKind::NotAscii;
    qint64 block = 0;     // from 1; 0: the machine's settings
    // The characters found (each once, in the order met), the block's start for a program
    // number, the block's length for a long block.
    QByteArray sample;
    qint64 length = 0;

    bool operator==(const ProgramFinding&) const = default;
};

// Findings kept in full; past them only the count goes on.
constexpr qsizetype kMaxFindingsKept = 1000;

struct ProgramCheckResult {
    std::vector<ProgramFinding> findings;   // in block order, at most kMaxFindingsKept
    qint64 findingCount = 0;                // all of them
    qint64 blocks = 0;
    std::optional<FileFailure> failure;     // the program file could not be read

    bool Clean() const { return findingCount == 0 && !failure; }
};

// Checks the program's bytes. `codeTable` is the machine's (BuildCodeTable); it matters only
// for an EIA machine.
ProgramCheckResult CheckProgram(const QByteArray& program, const MachineConfig& machine, const ProgramRules& rules,
                                const CodeTable& codeTable);
// The same on a program file, read a piece at a time: programs of any size.
ProgramCheckResult CheckProgramFile(const QString& path, const MachineConfig& machine, const ProgramRules& rules,
                                    const CodeTable& codeTable);

} // namespace tessel
