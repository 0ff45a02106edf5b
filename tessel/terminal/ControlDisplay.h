#pragma once
// How the terminal shows characters: printable ones as they are, control characters and
// bytes above 126 in one of three forms the operator picks, so that a CR or an Xoff the
// machine sends is seen instead of moving the text about.

#include <QByteArray>
#include <QString>
#include <array>

namespace tessel {

enum class DisplayMode { Standard, Expand, None };

// The mode the three option buttons give: None, overruled by Expand, overruled by Standard.
DisplayMode DisplayModeFor(bool expandChecked, bool standardChecked);

// Names of the control codes 0 to 32 as Expand mode shows them; 27 to 31 have none.
using MnemonicTable = std::array<QString, 33>;
MnemonicTable BuildMnemonicTable();

// What a code shows as when it is not shown as itself:
//   Standard: 0 nothing, 1-31 caret and the letter (13 gives ^M), 32 a space, 127-255 "_".
//   Expand:   0-32 the mnemonic (nothing for 27-31), 127-255 "<0xHH>".
//   None:     "_" for all.
QString DisplayForm(unsigned char code, DisplayMode mode, const MnemonicTable& table);

// Text shown for a typed character: 33 to 127 as themselves, the rest in display form.
QString TypedText(unsigned char code, DisplayMode mode, const MnemonicTable& table);

// The keys a pasted text types: its characters, each line end (CR LF, LF or CR) as the Enter
// key gives it, a CR ("CRLF out" then adds the LF as it does for Enter).
QString PastedKeys(const QString& text);

// Text shown for received bytes: 33 to 126 as themselves, the rest in display form.
QString ReceivedText(const QByteArray& bytes, DisplayMode mode, const MnemonicTable& table);

} // namespace tessel
