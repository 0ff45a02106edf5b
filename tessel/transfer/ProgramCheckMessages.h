#pragma once
// The texts of the program check. The numbered ones go on controls and head the report (502-505,
// in the later slots); the findings are English for now.

#include "tessel/lang/MessageCatalogue.h"

namespace tessel::msg {

inline constexpr Message CheckProgram{505, "Check Program"};
inline constexpr Message CheckClean{504, "Nothing found that this control would refuse."};
inline constexpr Message CheckFindings{503, "What this control may refuse:"};
inline constexpr Message SendAnyway{502, "Send Anyway"};

inline constexpr Message FindingNotAscii{0, "bytes beyond ASCII: %1"};
inline constexpr Message FindingTab{0, "a tab"};
inline constexpr Message FindingLowercase{0, "lower-case letters: %1"};
inline constexpr Message FindingOutside{0, "characters the control does not read: %1"};
inline constexpr Message FindingNoPercentAtStart{0, "no % before the program"};
inline constexpr Message FindingNoPercentAtEnd{0, "no % after the program: the control waits for more"};
inline constexpr Message FindingSecondPercent{0, "a second %: the control stops reading here"};
inline constexpr Message FindingProgramNumber{0, "a program number the control does not take (%1); it takes %2"};
inline constexpr Message FindingLongBlock{0, "%1 characters in the block; the control takes %2"};
inline constexpr Message FindingEndOfBlockSetting{0, "the machine ends blocks with %1; the control needs %2"};
inline constexpr Message FindingSemicolon{0, "a ';' where the block ends: the control ends blocks at LF, not at ';'"};
inline constexpr Message MoreFindings{0, "... and %1 more"};
inline constexpr Message CheckUnreadable{0, "The program could not be read: %1 (%2)"};

} // namespace tessel::msg
