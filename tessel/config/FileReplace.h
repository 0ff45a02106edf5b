#pragma once
// Writing a file the operator cares about: the new content goes to a file beside it
// that replaces the old one only when complete.

#include <QByteArray>
#include <QString>

namespace tessel {

// False, with the system's reason in *errorText and the old file intact, on any failure.
[[nodiscard]] bool ReplaceFileContents(const QString& path, const QByteArray& bytes, QString* errorText);

} // namespace tessel
