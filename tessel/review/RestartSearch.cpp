#include "tessel/review/RestartSearch.h"

#include "tessel/review/NcBlock.h"

namespace tessel {

namespace {

// The block's sequence number; -1 for none.
qint64 SequenceNumber(QByteArrayView line, NcBlock& block)
{
    ReadNcBlock(line, block);
    const NcWord* n = block.Find('N');
    return n ? n->Integer() : -1;
}

bool ChangesTool(QByteArrayView line, const ToolChangeCode& code, NcBlock& block)
{
    ReadNcBlock(line, block);
    if (code.letter == 0)
        return block.Find('T') != nullptr;
    return block.Has(code.letter, code.code);
}

} // namespace

ToolChangeCode ReadToolChangeCode(const QByteArray& text)
{
    NcBlock block;
    ReadNcBlock(text, block);
    if (block.words.size() != 1)
        return {};
    return {block.words.front().letter, block.words.front().Code()};
}

qint64 FindSequenceNumber(const ProgramText& program, qint64 number, qint64 afterLine)
{
    if (number < 0)
        return -1;
    NcBlock block;
    const qint64 lines = program.LineCount();
    for (qint64 step = 1; step <= lines; ++step) {
        const qint64 line = (afterLine + step) % lines;
        if (SequenceNumber(program.LineView(line), block) == number)
            return line;
    }
    return -1;
}

qint64 FindToolChange(const ProgramText& program, qint64 fromLine, SearchDirection direction,
                      const ToolChangeCode& code)
{
    const qint64 step = direction == SearchDirection::Forward ? 1 : -1;
    NcBlock block;
    for (qint64 line = fromLine + step; line >= 0 && line < program.LineCount(); line += step) {
        if (ChangesTool(program.LineView(line), code, block))
            return line;
    }
    return -1;
}

} // namespace tessel
