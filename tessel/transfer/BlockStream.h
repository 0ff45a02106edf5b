#pragma once
// Rewrites an NC program block by block while it streams through: cuts it at its line ends,
// filters each block, gives it the machine's end of block, drops emptied blocks and those
// ahead of a restart line, and codes it for the tape. Memory stays at two small buffers plus
// the longest block, however large the program.
//
// Blocks end at every CR and every LF; CR immediately followed by LF is one line end, so LF CR
// or CR CR leave an empty block between them. Data that does not end in a line end gets one.

#include "tessel/transfer/BlockFilter.h"
#include "tessel/transfer/CodeTable.h"

#include <QByteArray>

#include <functional>

namespace tessel {

struct BlockRules {
    CharFilter filter;
    QByteArray endOfBlock = QByteArrayLiteral("\r\n");  // written after every kept block
    const CodeTable* outputCode = nullptr;  // EIA: every byte of a kept block goes through it
    bool dropEmpty = false;                 // drop blocks IsEmptyBlock calls empty
    qint64 firstLine = 0;                   // lines before this one (counted from 1) are not written
    // Told after every source line, in order, how many bytes its block put out (0: dropped):
    // where each block of the program stands in what a download sends.
    std::function<void(qint64 bytes)> blockEnded;
};

// Fills up to `room` bytes at `buffer`; returns the count, 0 at the end, -1 on failure.
using BlockSource = std::function<qint64(char* buffer, qint64 room)>;
// Takes `size` bytes; false on failure.
using BlockSink = std::function<bool(const char* data, qint64 size)>;

enum class StreamStatus { Done, ReadFailed, WriteFailed, OutOfMemory };

struct StreamResult {
    StreamStatus status = StreamStatus::Done;
    qint64 lines = 0;         // source lines seen, dropped ones included
    qint64 bytesWritten = 0;  // bytes handed to the sink
};

// The end of block is not subject to the filter: listing CR or LF as a filter character
// must not run a machine's blocks together.
StreamResult RebuildBlocks(const BlockRules& rules, const BlockSource& source, const BlockSink& sink);

} // namespace tessel
