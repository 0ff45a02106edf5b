#pragma once
// Writing a file the operator cares about: the new content goes to a file beside it
// that replaces the old one only when complete.

#include <QByteArray>
#include <QString>

namespace tessel {

// False, with the system's reason in *errorText and the old file intact, on any failure.
// Only a regular file is replaced: a device, FIFO or folder at `path` is refused (a new file
// renamed over /dev/zero would take the device's place for every program).
[[nodiscard]] bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* errorText);

} // namespace tessel
