#pragma once
// What last went to a machine of a program, as the transfer history remembers it: the
// SHA-256 of the last complete download whose file stands for the same program (O1001.nc and
// 1001.NC are both 1001), so a program punched back can be told to be changed at the machine.

#include "tesseld/ProgramId.h"

#include <QString>
#include <optional>

namespace tessel {

// None when the history holds no such download (or cannot be read).
std::optional<QString> LastDownloadDigest(const QString& historyPath, const QString& machine, const ProgramId& program);

} // namespace tessel
