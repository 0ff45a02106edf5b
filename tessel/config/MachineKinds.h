#pragma once
// The kinds a machine's line and program settings choose between. The configuration file
// stores each as a small number; these are the only names the rest of the program uses for them.

#include <cstdint>

namespace tessel {

enum class LineParity : int16_t { None = 0, Odd = 1, Even = 2 };

// Flow control on the line. Xon/Xoff is done by the program itself, RTS/CTS by the driver.
enum class FlowControl : int16_t { None = 0, XonXoff = 1, Hardware = 2, Both = 3 };

enum class TransferProtocol : int16_t { Ascii = 0, Xmodem = 1, XmodemCrc = 2, Xmodem1K = 3 };

// The bytes that end each block on the machine's side.
enum class EndOfBlock : int { CrLf = 0, Cr = 1, Lf = 2 };

// ISO/ASCII, or EIA RS-244 punched-tape code through the code table.
enum class CharacterCode : int16_t { Ascii = 0, Eia = 1 };

} // namespace tessel
