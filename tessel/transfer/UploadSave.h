#pragma once
// Saving an upload: the received file is rewritten into the file the operator named, cut into
// blocks that end in the machine's end of block, with the machine's upload filters applied and
// emptied blocks dropped. An EIA machine's tape codes are turned into ASCII first.
//
// The named file is replaced only by a complete, checked write: the new content goes to a file
// beside it that is renamed over it at the end, so a failed save leaves the old file intact. The
// new file takes the old one's permissions, and its owner and group where the process may set
// them. A folder that refuses the new file (the operator may write the program, not the folder)
// gets the complete content written into the program in place.
//
// A symbolic link named as the program is written through only when it belongs to the user or
// to the folder's owner, as the kernel's protected-symlink rule has it: a link planted in a
// shared folder must not redirect an upload onto another file.

#include "tessel/config/MachineConfig.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/lang/Outcome.h"
#include "tessel/transfer/BlockStream.h"
#include "tessel/transfer/CodeTable.h"
#include "tessel/transfer/FileFailure.h"

#include <QString>

namespace tessel {

// XMODEM fills its last block with this byte; it is not part of the program.
constexpr char kXmodemFill = 0x1A;

// Message box texts of a failed save; the file and the system's reason follow on a new line.
inline constexpr Message kPermanentUnopenable{0, "Unable to open permanent output file."};
inline constexpr Message kReceivedUnreadable{0, "Unable to read file "};
inline constexpr Message kPermanentUnwritable{0, "Unable to write file "};
// The reason given for a link that is not written through.
inline constexpr Message kForeignLink{0, "a link that belongs to another user"};

// What ends the received file without being part of the program.
enum class ReceivedEnd {
    AsIs,
    XmodemFill,   // the Ctrl-Z bytes that pad XMODEM's last block
    EndMarker,    // the one Ctrl-Z that ended an ASCII receive (one inside the program stays)
};

// On failure, the message box: Text(message) followed by detail.
struct [[nodiscard]] UploadSaveResult : Outcome {
    qint64 bytesWritten = 0;
    FileFailure failure;
};

// The filter, end of block and block dropping an upload is saved with. Blocks left empty are
// dropped when the comment filter or the space filter is on.
BlockRules UploadBlockRules(const MachineConfig& machine);

// Rewrites receivedPath into permanentPath. codeTable is used when the machine reads EIA;
// `end` says what to drop from the end of the received file first.
UploadSaveResult SaveUploadFile(const MachineConfig& machine, const QString& receivedPath,
                                const QString& permanentPath, const CodeTable& codeTable,
                                ReceivedEnd end);

} // namespace tessel
