#pragma once
// The program a received tape holds, as its opening lines name it: a number as Fanuc-style
// controls write it (O1234, or :1234 on ISO tapes), or the name of a control that names its
// programs in the first block (%_N_SHAFT_MPF, BEGIN PGM SHAFT MM). The first one found counts.
// File names stand for programs the same way, so a received program, a download in the
// history and a requested name can be told to be the same program.

#include <QByteArrayView>
#include <QString>

namespace tessel {

struct ProgramId {
    QString number;   // digits without leading zeros; empty when the program has a name instead
    QString name;     // as the control wrote it; empty for a number
    bool Found() const { return !number.isEmpty() || !name.isEmpty(); }
    // What two programs are compared by: the number, or the name in capitals.
    QString Key() const { return number.isEmpty() ? name.toUpper() : number; }
};

// Looks through the first lines of `opening` (a received program as saved).
ProgramId FindProgramId(QByteArrayView opening);

// The program a file name stands for: "O1234.nc", "1234.NC", "O01234" all stand for 1234;
// "SHAFT.MPF" for SHAFT. The extension does not count.
ProgramId ProgramIdOfFileName(const QString& fileName);

// "O1234", "o1234", ":1234", "1234": the number; anything else is no number.
ProgramId ProgramIdOfNumberText(const QString& text);

} // namespace tessel
