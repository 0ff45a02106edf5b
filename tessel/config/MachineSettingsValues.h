#pragma once
// What the machine settings dialog shows for one machine, as plain values: the check boxes,
// the texts of the edits and the indexes of the lists. The dialog fills its controls from
// FillSettingsValues, and on OK reads them back into a MachineSettingsValues, asks
// CheckSettingsValues whether the record may be written and then WriteBackSettingsValues.
// Nothing here needs a display.
//
// Texts are what the operator sees and types: control characters of the triggers and the
// filter characters in caret notation ("^M"), every character one byte (Latin-1). Folders
// are file names and may hold any character (FolderText.h).
//
// The lengths below limit typing only: a longer value read from the file is shown and
// saved whole.

#include "tessel/config/MachineConfig.h"

#include <QString>
#include <QStringList>
#include <array>

namespace tessel {

// The twelve line speeds offered, in list order.
inline constexpr std::array<int, 12> kSpeedItems = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
constexpr int kPortItems = 9;              // COM 1 ... COM 9
constexpr int kMaxExtensionLength = 12;
constexpr int kMaxFolderLength = 200;
constexpr int kMaxDelayDigits = 5;
constexpr int kMaxLeaderDigits = 1;

struct MachineSettingsValues {
    bool download = false;
    bool upload = false;
    QString extDn, extUp;
    QString dirDn, dirUp;
    int portIndex = -1;          // port - 1
    int speedIndex = -1;         // -1: the stored speed is none of the twelve items
    int dataBitsIndex = -1;      // data bits - 5
    int stopBitsIndex = -1;      // stop bits - 1
    int parityIndex = -1;
    int handshakeIndex = -1;
    int protocolIndex = -1;
    QString delay;               // digits only
    int eobIndex = -1;
    int charCodeIndex = -1;
    std::array<QString, 8> triggers;   // in MachineConfig::triggers order, caret notation
    bool punchLeader = false;
    bool punchTrailer = false;
    QString length;              // leader feet, one digit
    bool downNulls = false, downSpaces = false, downComments = false;
    bool upNulls = false, upSpaces = false, upComments = false;
    QString filterDn, filterUp;  // caret notation

    bool operator==(const MachineSettingsValues&) const = default;
};

// The dialog's values for a stored record.
MachineSettingsValues FillSettingsValues(const MachineConfig& machine);

// Data bits, stop bits and parity mean something only for ASCII: XMODEM frames are 8N1.
bool LineBitsEnabled(int protocolIndex);

// Capability letter for the two check boxes: neither X, download D, upload U, both B.
char CapabilityFor(bool download, bool upload);

// An extension typed without its leading dot gets one; an empty one stays empty.
QString WithExtensionDot(const QString& extension);

// The fields a refusal can name.
enum class SettingsField {
    None,
    ExtDn, ExtUp, DirDn, DirUp,
    Trigger0, Trigger1, Trigger2, Trigger3, Trigger4, Trigger5, Trigger6, Trigger7,
    FilterDn, FilterUp,
};
SettingsField TriggerField(int index);

enum class SettingsProblem {
    None,
    XmodemSoftwareHandshake,   // XMODEM cannot run under Xon/Xoff: DC1/DC3 are data bytes to it
    LoneCaret,                 // a caret text ends in "^" with nothing after it to escape
    LineBreak,                 // a folder or extension holds CR or LF: it would break the file
    NotOneByte,                // a character that is not one byte (above U+00FF), not in a folder
};

struct SettingsCheck {
    SettingsProblem problem = SettingsProblem::None;
    SettingsField field = SettingsField::None;
    bool ok() const { return problem == SettingsProblem::None; }
};

// The first reason the values cannot be written, XMODEM with software handshake first.
SettingsCheck CheckSettingsValues(const MachineSettingsValues& values);

// True when decoding `text` would meet a '^' with no character after it.
bool EndsInLoneCaret(const QString& text);

// Writes checked values into the record, in the dialog's write-back order. The extensions
// get their leading dot in `values` too (the dialog shows them so). A list without a
// selection keeps the stored value, and a folder shown as stored keeps its bytes, so opening
// the dialog and pressing OK changes nothing the operator did not touch. For an XMODEM
// protocol the line is 8 data bits, 1 stop bit, no parity whatever the lists show.
void WriteBackSettingsValues(MachineSettingsValues& values, MachineConfig& machine);

} // namespace tessel
