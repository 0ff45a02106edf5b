#pragma once
// The program check's findings as the operator reads them: one line per finding, the block
// first ("Block: 12  lower-case letters: g x"), the machine's settings under the page that
// holds them.

#include "tessel/config/ProgramRules.h"
#include "tessel/transfer/ProgramCheck.h"

#include <QString>

namespace tessel {

// Findings listed in a report; the rest are counted.
constexpr int kReportedFindings = 40;

QString FindingText(const ProgramFinding& finding, const ProgramRules& rules);

// The headline, then a line per finding (at most `listed`), then how many more there are.
QString ProgramCheckReport(const ProgramCheckResult& result, const ProgramRules& rules,
                           int listed = kReportedFindings);

} // namespace tessel
