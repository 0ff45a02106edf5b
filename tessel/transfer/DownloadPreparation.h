#pragma once
// Preparing a program for a machine: everything a download sends comes from the prepared
// file written here — leader, restart prefix, the program's blocks rewritten for the machine
// from the restart line on, trailer.

#include "tessel/config/MachineConfig.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/lang/Outcome.h"
#include "tessel/transfer/BlockStream.h"
#include "tessel/transfer/CodeTable.h"
#include "tessel/transfer/FileFailure.h"

#include <QByteArray>
#include <QString>

namespace tessel {

// NUL bytes punched per foot of paper-tape leader or trailer.
constexpr int kLeaderBytesPerFoot = 120;

// Message boxes for a file that cannot be read or written; the file and the reason follow.
inline constexpr Message kSourceUnreadable{0, "Unable to read file "};
inline constexpr Message kPreparedUnwritable{0, "Unable to write file "};

// The message box for a program saved as UTF-16 text; the file follows.
inline constexpr Message kSourceUtf16{0,
    "This program is saved as UTF-16 (Unicode) text, which machine controls cannot read. "
    "Save it as plain text (ASCII) in the editor and choose it again: "};

// What the start of a program file says about its text.
enum class ProgramText {
    Plain,      // bytes as the machine takes them
    Utf8Bom,    // a UTF-8 byte-order mark (EF BB BF) ahead of the program: dropped
    Utf16,      // a UTF-16 byte-order mark, or NULs in every other byte of the first line
};
// `start` is the beginning of the file, at least its first line where the file has one.
ProgramText ProgramTextOf(const QByteArray& start);

// The review window's restart settings.
struct RestartSettings {
    qint32 startBlock = 0;       // first source line sent, counted from 1; 0 and 1: all
    QByteArray downloadPrefix;   // sent ahead of the first block; empty for none
};

// On failure, the message box: Text(message) followed by detail ("<file> (<reason>)" for a
// file failure; empty for message 225).
struct [[nodiscard]] PreparationResult : Outcome {
    qint64 charsTotal = 0;    // bytes in the prepared file (as far as written on failure)
    char eolChar = '\n';      // the byte that ends a block in the prepared file
    qint64 sourceLines = 0;   // lines of the program, dropped ones included
    FileFailure failure;      // the file failure, when it was one
};

// The filter, end of block, code and restart line a machine's download uses.
BlockRules DownloadBlockRules(const MachineConfig& machine, qint32 startBlock, const CodeTable& codeTable);

// The restart prefix made fit for the machine: line ends reduced to the machine's end of
// block (CR alone or LF alone), then EIA-coded for an EIA machine. Not filtered.
QByteArray ConvertPrefix(const QByteArray& prefix, const MachineConfig& machine, const CodeTable& codeTable);

// The end-of-block byte of a prepared file, as the send loop and the protocol look for it.
char DownloadEolChar(const MachineConfig& machine, const CodeTable& codeTable);

// Writes the prepared file for `machine` from the program at sourcePath, replacing the
// content of preparedPath. A UTF-16 program is refused (kSourceUtf16) before anything is
// written; a UTF-8 byte-order mark at its start is not sent. The code table is used when the machine reads EIA (build it with
// BuildCodeTable first). Streams the program; the program is never held whole in memory.
PreparationResult PrepareDownloadFile(const MachineConfig& machine, const QString& sourcePath,
                                      const QString& preparedPath, const RestartSettings& restart,
                                      const CodeTable& codeTable);

} // namespace tessel
