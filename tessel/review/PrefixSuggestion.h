#pragma once
// The prefix the restart assistant suggests for a restart block: blocks that bring back the
// modal state the skipped blocks set up, after G40 and G80 so that no cutter compensation
// or canned cycle runs into the first move, with a comment where the safe positioning move
// goes (the operator's to write and confirm), and the warnings for what it cannot carry
// over. The operator reads and changes it in the prefix editor; nothing is sent from here.
// Qt Core only.

#include "tessel/review/ModalState.h"

#include <QList>
#include <QString>

namespace tessel {

// Where the operator writes the move to a safe position before the restart block.
inline constexpr char kSafeMoveComment[] = "(CONFIRM A SAFE POSITIONING MOVE HERE)";

struct PrefixSuggestion {
    QList<QByteArray> blocks;                  // without line ends
    std::vector<CarryOverWarning> warnings;

    // The blocks as the prefix editor shows them: one a line.
    QString EditorText() const;
};

// The blocks that restore `state`; `toolChangeCode` as written ("M06"; empty: a T word alone).
QList<QByteArray> PrefixBlocks(const ModalState& state, const QByteArray& toolChangeCode);

// The suggestion for a restart at `restartLine` (from 0).
PrefixSuggestion SuggestPrefix(const ProgramText& program, qint64 restartLine, const QByteArray& toolChangeCode);

// "Block 12: M98 P1000 calls a subprogram or macro: ..." (blocks counted from 1, as the
// window's block number counts them).
QString CarryOverText(const CarryOverWarning& warning);

} // namespace tessel
