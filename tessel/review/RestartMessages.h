#pragma once
// The numbered texts of the restart assistant, after those of opening a port, so a language
// file translates them like every other text (480-498, the last numbers the table holds).

#include "tessel/lang/MessageCatalogue.h"

namespace tessel::msg {

// Review window: the restart assistant's row over the program.
inline constexpr Message GoToSequenceNumber{480, "Go to N"};
inline constexpr Message PreviousToolChange{481, "Previous Tool"};
inline constexpr Message NextToolChange{482, "Next Tool"};
inline constexpr Message LastStop{483, "Last Stop"};
inline constexpr Message BlocksBack{484, "Back:"};
inline constexpr Message SuggestPrefix{485, "Suggest Prefix"};
inline constexpr Message NotCarriedOver{486, "Not carried over"};

// Message boxes of the restart assistant.
inline constexpr Message NoSuchSequenceNumber{487, "No block of the program is numbered N%1."};
inline constexpr Message NoToolChangeThatWay{488, "No tool change (%1) that way from block %2."};
inline constexpr Message NoStoppedDownload{489,
    "The transfer history has no download of this program to this machine that lost its line "
    "or was reset."};
// After the block the last stop was found at: the prefix it sent is no longer known.
inline constexpr Message StopPrefixUnknown{490,
    "That download began with a prefix Tessel no longer holds: it may have stopped up to that "
    "prefix's length before block %1."};

// What the suggested prefix cannot carry over: the block, then what stands there.
inline constexpr Message CarryOverCall{491, "Block %1: %2 calls a subprogram or macro; what it sets is not carried over"};
inline constexpr Message CarryOverMacro{492, "Block %1: %2 is macro code; what it sets is not carried over"};
inline constexpr Message CarryOverCannedCycle{493, "Block %1: the canned cycle %2 is still active; the prefix cancels it"};
inline constexpr Message CarryOverRotation{494, "Block %1: the coordinate rotation %2 is still on"};
inline constexpr Message CarryOverScaling{495, "Block %1: the scaling or mirror image %2 is still on"};
inline constexpr Message CarryOverShift{496, "Block %1: %2 shifts the coordinates"};
inline constexpr Message CarryOverCompensation{497, "Block %1: the cutter compensation %2 is still on; the prefix turns it off"};

// Main window, File menu: Review at the block where the last download stopped.
inline constexpr Message MenuResume{498, "Re&sume..."};

} // namespace tessel::msg
