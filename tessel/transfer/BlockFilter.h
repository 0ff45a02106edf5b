#pragma once
// The pieces every rewrite of an NC program shares, whether it is prepared for a machine or
// saved after an upload: the end-of-block sequences, the character filter's settings and the
// test for a block that has nothing left worth sending.

#include "tessel/config/MachineKinds.h"

#include <QByteArray>
#include <QtGlobal>

namespace tessel {

// The bytes that end every block: CR LF, CR or LF. An EIA machine always gets CR, which the
// code table turns into the EIA end of block.
QByteArray EndOfBlockSequence(EndOfBlock eob, bool eia);

// One direction's filter settings (downNulls/downSpaces/downComments/downFilterChars or the
// upload ones). A comment runs from "(" to the first ")" or to the end of the block; spaces
// inside a comment are not spaces to the space filter.
struct CharFilter {
    bool nulls = false;     // drop NUL bytes
    bool spaces = false;    // drop spaces outside comments
    bool comments = false;  // drop comments, parentheses included
    QByteArray chars;       // drop these bytes (a NUL in the list means nothing)

    bool Active() const { return nulls || spaces || comments || !chars.isEmpty(); }
};

// True when a block (its end of block included) holds nothing but a sequence number, digits,
// spaces, ")" and line ends: "N10 " plus CR LF, left behind by the comment filter, is empty;
// a block with "%" is not. NUL counts as empty only like the other empty characters, so a
// NUL leader in front of "%" does not make the block empty.
bool IsEmptyBlock(const char* block, qsizetype length);

} // namespace tessel
