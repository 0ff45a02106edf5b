#pragma once
// Size and SHA-256 of a file, read once in pieces, so a program of any size costs a small
// buffer and no more.

#include "tessel/history/TransferRecord.h"

#include <QString>
#include <optional>

namespace tessel {

// The file's size and digest; nothing when it cannot be opened or read through.
std::optional<FileFacts> DigestFile(const QString& path);

} // namespace tessel
