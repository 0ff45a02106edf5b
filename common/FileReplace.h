#pragma once
// Writing a file the operator cares about (the configuration and its backup, the port map, a
// saved log, a CSV export): the new content goes to a new file beside it, is written whole,
// checked and synced, and only then renamed over the old one. A full disk, a file-size limit
// or any other failure leaves the old file as it was and is reported, never taken for success.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace tessel {

struct ReplaceOptions {
    // A symbolic link at the path: written through to its target (a configuration kept as a
    // link stays one), or replaced by the new file and never followed (a backup: a link
    // planted under its name must not aim the copy at another file).
    bool replaceLink = false;
    // The new file's permissions; empty: the old file's, or the usual ones for a new file.
    std::optional<QFileDevice::Permissions> permissions;
};

// False, with the system's reason in *errorText and the old file intact, on any failure.
// Only a regular file is replaced: a device, FIFO or folder at `path` is refused (a new file
// renamed over /dev/zero would take the device's place for every program).
[[nodiscard]] bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* errorText,
                                       const ReplaceOptions& options = {});

} // namespace tessel
