#pragma once
// What a machine's control takes in a program, beyond the line settings: the characters it
// reads, whether the program is framed by %, the program number it accepts, how long a block
// may be and which byte ends a block there. A control preset brings them; the program check
// holds a program against them. They are kept beside the machine table, per machine name.

#include "tessel/config/MachineConfig.h"

#include <QString>

namespace tessel {

// The characters the control reads.
enum class ProgramCharacters {
    Any,      // every byte
    Ascii,    // printable ASCII, CR and LF
    Iso840,   // ISO 840 tape code: upper case, digits and a few signs
    Eia,      // what the machine's EIA code table has a code for
};

// The byte the control ends a block at; the machine's end of block has to hold it.
enum class ControlBlockEnd {
    Any,      // CR, LF or both
    Lf,       // LF (ISO controls): CR alone is not seen
    CrLf,     // CR LF both
};

struct ProgramRules {
    ProgramCharacters characters = ProgramCharacters::Any;
    bool percentFrame = false;      // % alone before the program and after it, nowhere else
    // The program's first block starts with this (a regular expression, matched at its start);
    // empty: any. programNumberText says it in words for the report.
    QString programNumber;
    QString programNumberText;
    int blockLimit = 0;             // characters in a block, its end not counted; 0: no limit
    ControlBlockEnd blockEnd = ControlBlockEnd::Any;
    bool checkBeforeSend = false;   // the check is offered before every Transmit

    bool operator==(const ProgramRules&) const = default;
};

// The rules of a machine that came from no preset: only what its settings say (ASCII or EIA).
ProgramRules DefaultProgramRules(const MachineConfig& machine);

// The names the presets file and the settings store write: "any", "ascii", "iso840", "eia";
// "any", "lf", "crlf". Empty or unset for a name that is none of them.
QString ProgramCharactersName(ProgramCharacters characters);
bool ProgramCharactersFromName(const QString& name, ProgramCharacters& characters);
QString ControlBlockEndName(ControlBlockEnd end);
bool ControlBlockEndFromName(const QString& name, ControlBlockEnd& end);

} // namespace tessel
