#pragma once
// Finding a restart block in a program: by its sequence number (N word), or by a tool change
// before or after a line. Lines are counted from 0, as ProgramText counts them. Qt Core only.

#include "tessel/review/ProgramText.h"

#include <QByteArray>

namespace tessel {

// The code that changes the tool. Read here, not from the machine's record: the controls
// Tessel serves change tools with M06, and a lathe's turret (a T word alone) is found with an
// empty code.
inline constexpr char kToolChangeCode[] = "M06";

// The tool-change code as written ("M06", "M6"; empty for none): its letter and its code as
// NcWord::Code counts it. letter 0 for none.
struct ToolChangeCode {
    char letter = 0;
    int code = -1;
};
ToolChangeCode ReadToolChangeCode(const QByteArray& text);

// The first line after `afterLine` whose block carries the sequence number `number` (N120 and
// N0120 alike); from the top again when none follows. -1 when no block has it.
qint64 FindSequenceNumber(const ProgramText& program, qint64 number, qint64 afterLine);

enum class SearchDirection { Forward, Backward };

// The nearest line after (or before) `fromLine` that changes the tool: a block with the
// tool-change code, or with an empty code a block with a T word. No wrap; -1 for none.
qint64 FindToolChange(const ProgramText& program, qint64 fromLine, SearchDirection direction,
                      const ToolChangeCode& code);

} // namespace tessel
