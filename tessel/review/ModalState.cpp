#include "tessel/review/ModalState.h"

#include "tessel/review/NcBlock.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tessel {

namespace {

// Where a mode that cannot be carried over was switched on.
struct SetAt {
    qint64 line = 0;
    QByteArray word;
};

// "G1" and "G01" alike as "G01"; "G54.1" keeps its decimal.
QByteArray CanonicalCode(char letter, int code)
{
    QByteArray text = QByteArray(1, letter) + QByteArray::number(code / 10).rightJustified(2, '0');
    if (code % 10 != 0)
        text += '.' + QByteArray::number(code % 10);
    return text;
}

class ModalReader {
public:
    explicit ModalReader(const ToolChangeCode& toolChange) : toolChange_(toolChange) {}

    void Read(QByteArrayView text, qint64 line)
    {
        ReadNcBlock(text, block_);
        line_ = line;
        if (!block_.macro.isEmpty())
            Warn(CarryOverKind::Macro, block_.macro);
        for (const NcWord& word : block_.words)
            Take(word);
    }

    ModalReading Finish()
    {
        for (const auto& [kind, set] : {std::pair{CarryOverKind::CannedCycle, &cycle_},
                                        std::pair{CarryOverKind::Rotation, &rotation_},
                                        std::pair{CarryOverKind::Scaling, &scaling_},
                                        std::pair{CarryOverKind::Shift, &localShift_},
                                        std::pair{CarryOverKind::Shift, &shift_},
                                        std::pair{CarryOverKind::CutterCompensation, &compensation_}}) {
            if (*set)
                reading_.warnings.push_back({kind, (*set)->line, (*set)->word});
        }
        std::stable_sort(reading_.warnings.begin(), reading_.warnings.end(),
                         [](const CarryOverWarning& a, const CarryOverWarning& b) { return a.line < b.line; });
        return std::move(reading_);
    }

private:
    void Warn(CarryOverKind kind, const QByteArray& word) { reading_.warnings.push_back({kind, line_, word}); }
    // A call with the program it calls: "M98 P1000".
    void WarnCall(const NcWord& word)
    {
        const NcWord* p = block_.Find('P');
        Warn(CarryOverKind::SubprogramCall, word.Text() + (p ? ' ' + p->Text() : QByteArray()));
    }
    SetAt Here(const NcWord& word) const { return {line_, word.Text()}; }

    void Take(const NcWord& word)
    {
        ModalState& s = reading_.state;
        if (toolChange_.letter != 0 && word.letter == toolChange_.letter && word.Code() == toolChange_.code) {
            // The tool called up goes into the spindle.
            if (!s.stagedTool.isEmpty())
                s.spindleTool = std::exchange(s.stagedTool, QByteArray());
            return;
        }
        switch (word.letter) {
        case 'G': TakeG(word); break;
        case 'M': TakeM(word); break;
        case 'T': (toolChange_.letter == 0 ? s.spindleTool : s.stagedTool) = word.Text(); break;
        case 'S': s.speed = word.Text(); break;
        case 'F': s.feed = word.Text(); break;
        case 'H': lastH_ = word.Text(); break;
        default: break;
        }
    }

    void TakeG(const NcWord& word)
    {
        ModalState& s = reading_.state;
        const int code = word.Code();
        const int whole = code / 10;
        switch (code) {
        case 0: case 10: case 20: case 30:
            s.motion = CanonicalCode('G', code);
            cycle_.reset();   // a move code ends a canned cycle as G80 does
            return;
        case 170: case 180: case 190: s.plane = CanonicalCode('G', code); return;
        case 200: case 210: s.units = CanonicalCode('G', code); return;
        case 900: case 910: s.distance = CanonicalCode('G', code); return;
        case 960: case 970: s.speedMode = CanonicalCode('G', code); return;
        case 541: {
            const NcWord* p = block_.Find('P');
            s.workOffset = "G54.1" + (p ? ' ' + p->Text() : QByteArray());
            return;
        }
        case 400: compensation_.reset(); return;
        case 410: case 420: compensation_ = Here(word); return;
        case 430: case 440: {
            // The H of the block, else the one given last.
            const NcWord* h = block_.Find('H');
            const QByteArray offset = h ? h->Text() : lastH_;
            s.lengthOffset = CanonicalCode('G', code) + (offset.isEmpty() ? QByteArray() : ' ' + offset);
            return;
        }
        case 490: s.lengthOffset.clear(); return;
        case 800: cycle_.reset(); return;
        case 520: localShift_ = Here(word); return;
        case 920: shift_ = Here(word); return;
        case 921: shift_.reset(); return;
        case 650: case 660: WarnCall(word); return;
        default: break;
        }
        if (code % 10 == 0 && whole >= 54 && whole <= 59)
            s.workOffset = CanonicalCode('G', code);
        else if (whole >= 73 && whole <= 89)
            cycle_ = Here(word);
        else if (whole == 68)
            rotation_ = Here(word);
        else if (whole == 69)
            rotation_.reset();
        else if (whole == 51)
            scaling_ = Here(word);
        else if (whole == 50)
            scaling_.reset();
    }

    void TakeM(const NcWord& word)
    {
        ModalState& s = reading_.state;
        switch (word.Code()) {
        case 30: case 40: s.spindle = CanonicalCode('M', word.Code()); break;
        case 50: s.spindle.clear(); break;
        case 70: s.mist = true; break;
        case 80: s.flood = true; break;
        case 90: s.mist = s.flood = false; break;
        case 20: case 300:   // the program's end stops spindle and coolant
            s.spindle.clear();
            s.mist = s.flood = false;
            break;
        case 980: case 990: case 1980: WarnCall(word); break;
        default: break;
        }
    }

    const ToolChangeCode toolChange_;
    NcBlock block_;
    qint64 line_ = 0;
    ModalReading reading_;
    QByteArray lastH_;
    std::optional<SetAt> cycle_, rotation_, scaling_, localShift_, shift_, compensation_;
};

} // namespace

ModalReading ReadModalState(const ProgramText& program, qint64 restartLine, const ToolChangeCode& toolChange)
{
    ModalReader reader(toolChange);
    const qint64 end = std::min(restartLine, program.LineCount());
    for (qint64 line = 0; line < end; ++line)
        reader.Read(program.LineView(line), line);
    return reader.Finish();
}

} // namespace tessel
