#pragma once
#include <QString>

namespace tessel {

// The path of an existing file as the file system has it: made absolute and cleaned
// (no "." or ".." parts), letter case untouched. A path naming nothing is returned unchanged.
QString LongFileName(const QString& path);

} // namespace tessel
