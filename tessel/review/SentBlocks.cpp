#include "tessel/review/SentBlocks.h"

#include "tessel/transfer/BlockStream.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tessel/transfer/CodeTable.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tessel {

qint64 ResumeLine(const QByteArray& program, const MachineConfig& machine, const SentRestart& restart,
                  qint64 chars, int blocksBack)
{
    // Coding for an EIA tape changes every byte, never the count: the built-in table will do.
    const CodeTable& code = BuiltInCodeTable();
    qint64 sentEnd = machine.punchLeader ? qMax<qint64>(0, machine.leaderFeet) * kLeaderBytesPerFoot : 0;
    if (!restart.prefix.isEmpty())
        sentEnd += ConvertPrefix(restart.prefix, machine, code).size();
    // The preparation drops a UTF-8 mark; its line keeps its number.
    const qint64 skip = ProgramTextOf(program.left(4096)) == ProgramText::Utf8Bom ? 3 : 0;

    // The lines that went out, in order, up to the one that holds the last character.
    const qint64 last = chars - 1;
    std::vector<qint64> sent;
    qint64 line = -1;
    bool reached = chars <= sentEnd;
    BlockRules rules = DownloadBlockRules(machine, restart.startBlock, code);
    rules.blockEnded = [&](qint64 bytes) {
        ++line;
        if (bytes == 0 || (reached && !sent.empty()))
            return;
        sent.push_back(line);
        sentEnd += bytes;
        reached = reached || sentEnd > last;
    };
    qint64 offset = skip;
    const BlockSource read = [&](char* buffer, qint64 room) {
        const qint64 n = std::min(room, program.size() - offset);
        std::memcpy(buffer, program.constData() + offset, size_t(n));
        offset += n;
        return n;
    };
    const BlockSink discard = [](const char*, qint64) { return true; };
    (void)RebuildBlocks(rules, read, discard);
    if (sent.empty())
        return -1;
    return sent[size_t(std::max<qint64>(0, qint64(sent.size()) - 1 - std::max(0, blocksBack)))];
}

} // namespace tessel
