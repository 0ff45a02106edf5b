#pragma once
// Carrying an earlier history over to where the history lives now: a consistent copy of the
// old file (SQLite's own, so rows still in its write-ahead log come along), made under a
// temporary name and renamed into place, so a crash never leaves half a history. The old file
// is only read and stays as it was.

#include "tessel/lang/Outcome.h"

#include <QString>

namespace tessel {

// Copies `earlier` to `path` when `path` does not exist yet and `earlier` is a history. True
// when a copy was made; false, with nothing at `path`, when there was nothing to copy or the
// copy failed (`reason` then says why).
bool ImportEarlierHistory(const QString& earlier, const QString& path, QString* reason = nullptr);

} // namespace tessel
