#pragma once
// Control presets: the settings a shop starts from for a family of controls, read from the
// presets file that ships with Tessel (tessel.presets, JSON). A preset only fills the machine
// settings dialog; the operator still confirms them there.
//
// The file is an object with "presets": an array of records, each with every key below (the
// four trigger pairs, programNumber with programNumberText, blockLimit and controlBlockEnd
// may be left out). A key the reader does not know is refused, so a misspelt one is not
// silently dropped:
//   id, name, source          short key, family name, where the values come from
//   speed, dataBits, stopBits, parity ("none"/"odd"/"even"),
//   handshake ("none"/"xon/xoff"/"rts/cts"/"both"), endOfBlock ("CR LF"/"CR"/"LF"),
//   code ("ISO"/"EIA")
//   downloadStart ... uploadEnd   the handshake strings, caret notation ("^R" is DC2)
//   characters ("any"/"ascii"/"iso840"/"eia"), percent, programNumber (a regular expression
//   the first block starts with), programNumberText, blockLimit, controlBlockEnd
//   ("any"/"lf"/"crlf"), checkBeforeSend
//   control                   what to set on the control's own pages, one text a line

#include "tessel/config/MachineConfig.h"
#include "tessel/config/ProgramRules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tessel {

struct ControlPreset {
    QString id;
    QString name;
    QString source;
    // The line and data settings (speed, bits, parity, handshake, end of block, code,
    // handshake strings); the other fields as a new machine has them.
    MachineConfig settings;
    ProgramRules rules;
    QStringList controlSide;
};

struct ControlPresetFile {
    bool ok = false;
    std::vector<ControlPreset> presets;
    // Why the file was refused: the line (0 when none applies) and the reason.
    int line = 0;
    QString reason;

    // "line 12: ..." or the reason alone.
    QString Refusal() const;
};

// Reads and checks the whole file; a file with any fault is refused whole.
ControlPresetFile ReadControlPresets(const QString& path);
ControlPresetFile ParseControlPresets(const QByteArray& bytes);

// A new machine with the preset's settings, named after the preset.
MachineConfig MachineFromPreset(const ControlPreset& preset);

} // namespace tessel
