#pragma once
// Where a download that stopped part-way stood in its program: the characters that left the PC
// counted through the download as it was prepared (leader, prefix, each block filtered and
// ended for the machine from the restart block on), back to the line of the program whose
// block holds the last of them. Qt Core only.
// The restart comes as a struct of its own: DownloadPreparation.h has a ProgramText of its own
// too, and the review's files cannot include both.

#include "tessel/config/MachineConfig.h"

#include <QByteArray>

namespace tessel {

// How that download began: at which block (from 1; 0 and 1 for all) behind which prefix.
struct SentRestart {
    qint32 startBlock = 0;
    QByteArray prefix;
};

// The line (from 0) of `program` to resume at after a download to `machine` with `restart`
// sent `chars` characters: the line whose block holds the last character sent, moved back by
// `blocksBack` of the blocks that download sent (the control's buffer may not have run them),
// never before the first it sent. When the characters did not reach the program's first block
// that is the line. -1 when the download sends no block at all.
qint64 ResumeLine(const QByteArray& program, const MachineConfig& machine, const SentRestart& restart,
                  qint64 chars, int blocksBack);

} // namespace tessel
