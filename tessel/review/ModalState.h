#pragma once
// The modal state a program has set up when it reaches a block: what the blocks skipped by a
// restart left in force (plane, units, absolute or incremental, work offset, tool and length
// offset, spindle, coolant, feed, move mode), read for ISO 6983 with the common Fanuc-style
// codes. What cannot be carried over by a prefix (subprogram and macro calls, macro
// variables, an active canned cycle, rotation, scaling, coordinate shifts, cutter
// compensation) is listed with the line it stands on. Qt Core only.

#include "tessel/review/ProgramText.h"
#include "tessel/review/RestartSearch.h"

#include <QByteArray>

#include <vector>

namespace tessel {

// Each held as the program's own words in canonical form ("G17", "G54.1 P7", "T0101"); empty
// when the skipped blocks never set it (or cancelled it).
struct ModalState {
    QByteArray plane;          // G17, G18, G19
    QByteArray units;          // G20, G21
    QByteArray distance;       // G90, G91
    QByteArray workOffset;     // G54 to G59, G54.1 Pn
    QByteArray spindleTool;    // the T word of the tool put in the spindle last
    QByteArray stagedTool;     // a T word called up after that change, not changed to yet
    QByteArray lengthOffset;   // G43 Hn or G44 Hn; empty after G49
    QByteArray speedMode;      // G96 (constant surface speed) or G97 (revolutions)
    QByteArray speed;          // the last S word
    QByteArray spindle;        // M03 or M04; empty while stopped (M05, M02, M30)
    bool mist = false;         // M07 (M09 ends both)
    bool flood = false;        // M08
    QByteArray feed;           // the last F word
    QByteArray motion;         // G00, G01, G02, G03
};

enum class CarryOverKind {
    SubprogramCall,       // M98, M99, M198, G65, G66
    Macro,                // a macro variable or statement (#101, IF, GOTO)
    CannedCycle,          // G73 to G89 still active
    Rotation,             // G68 still on
    Scaling,              // G51 still on
    Shift,                // G52 or G92 in force
    CutterCompensation,   // G41 or G42 still on
};

struct CarryOverWarning {
    CarryOverKind kind = CarryOverKind::SubprogramCall;
    qint64 line = 0;      // from 0
    QByteArray word;      // what stands there ("M98", "#101", "G81")

    bool operator==(const CarryOverWarning&) const = default;
};

struct ModalReading {
    ModalState state;
    std::vector<CarryOverWarning> warnings;   // in the order of their lines
};

// The state the lines before `restartLine` (from 0) leave in force. `toolChange` is the code
// that puts the called-up tool in the spindle; with none, a T word changes the tool itself.
ModalReading ReadModalState(const ProgramText& program, qint64 restartLine, const ToolChangeCode& toolChange);

} // namespace tessel
