#pragma once
// The file layer under every engine: which file a transmit sends, where a receive writes, and an
// 8,192-byte window between the file and the engine's blocks. Errors go through RecordProtocolError.

#include "tessel/protocol/ProtocolData.h"

namespace tessel {

// Next file of the transmit search over searchMask; fills name. A mask without wildcards names
// one file, taken literally. Errors: empty mask -6002, no match for a wildcard mask -6003,
// the mask's folder missing -6004, a literal file missing -2.
bool NextFileMask(ProtocolData& p, QString& name);
// The FileName property: a name with a '/' is the path itself, otherwise it goes into the
// destination directory. Ignored while the work file is open.
void SetReceiveFilename(ProtocolData& p, const QString& name);

void PrepareReading(ProtocolData& p);
// Reads `size` bytes at fileOffset into block (0x1A fill past the end); size becomes the data
// bytes. Returns the last-block flag (also set on a read failure, with size 0).
bool ReadProtocolBlock(ProtocolData& p, char* block, uint32_t& size);
void FinishReading(ProtocolData& p);

// Opens pathName for a receive, following the write-fail action: WriteFailRule::wfWriteFail on an existing
// file sets ProtocolStatus::psCantWriteFile; WriteFailRule::wfWriteRename writes to the name with its first character
// replaced by '$'.
void PrepareWriting(ProtocolData& p);
// Puts a block at fileOffset.
BlockWrite WriteProtocolBlock(ProtocolData& p, const char* block, uint32_t size);
void FinishWriting(ProtocolData& p);

// The name a WriteFailRule::wfWriteRename receive writes into instead of an existing file.
QString RenamedReceivePath(const QString& path);

} // namespace tessel
