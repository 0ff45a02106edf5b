#include "tessel/review/PrefixSuggestion.h"

#include "tessel/review/RestartMessages.h"

namespace tessel {

namespace {

// The words given, those set, one block; nothing when none is set.
void AddBlock(QList<QByteArray>& blocks, std::initializer_list<QByteArray> words)
{
    QByteArray block;
    for (const QByteArray& word : words) {
        if (word.isEmpty())
            continue;
        if (!block.isEmpty())
            block += ' ';
        block += word;
    }
    if (!block.isEmpty())
        blocks << block;
}

const Message& CarryOverMessage(CarryOverKind kind)
{
    switch (kind) {
    case CarryOverKind::SubprogramCall: return msg::CarryOverCall;
    case CarryOverKind::Macro: return msg::CarryOverMacro;
    case CarryOverKind::CannedCycle: return msg::CarryOverCannedCycle;
    case CarryOverKind::Rotation: return msg::CarryOverRotation;
    case CarryOverKind::Scaling: return msg::CarryOverScaling;
    case CarryOverKind::Shift: return msg::CarryOverShift;
    case CarryOverKind::CutterCompensation: break;
    }
    return msg::CarryOverCompensation;
}

} // namespace

QString PrefixSuggestion::EditorText() const
{
    QString text;
    for (const QByteArray& block : blocks)
        text += QString::fromLatin1(block) + QLatin1Char('\n');
    return text;
}

QList<QByteArray> PrefixBlocks(const ModalState& s, const QByteArray& toolChangeCode)
{
    QList<QByteArray> blocks;
    // Inch or metric in a block of its own, ahead of everything it changes the meaning of.
    AddBlock(blocks, {s.units});
    AddBlock(blocks, {s.plane, "G40", "G80", s.distance, s.workOffset});
    if (!s.spindleTool.isEmpty())
        AddBlock(blocks, {s.spindleTool, toolChangeCode});
    AddBlock(blocks, {s.stagedTool});
    AddBlock(blocks, {s.speedMode, s.speed, s.spindle});
    AddBlock(blocks, {s.lengthOffset});
    // One M code a block: older controls take no more.
    AddBlock(blocks, {s.flood ? QByteArray("M08") : QByteArray()});
    AddBlock(blocks, {s.mist ? QByteArray("M07") : QByteArray()});
    blocks << QByteArray(kSafeMoveComment);
    AddBlock(blocks, {s.motion, s.feed});
    return blocks;
}

PrefixSuggestion SuggestPrefix(const ProgramText& program, qint64 restartLine, const QByteArray& toolChangeCode)
{
    ModalReading reading = ReadModalState(program, restartLine, ReadToolChangeCode(toolChangeCode));
    return {PrefixBlocks(reading.state, toolChangeCode), std::move(reading.warnings)};
}

QString CarryOverText(const CarryOverWarning& warning)
{
    return Text(CarryOverMessage(warning.kind)).arg(warning.line + 1).arg(QString::fromLatin1(warning.word));
}

} // namespace tessel
