#pragma once
// A program received under the name of one already kept is not written over it silently: the
// old file is kept as a numbered backup beside it (O1234.nc.1 the newest, .2 the one before,
// up to the number the machine keeps), and the new one takes its name.

#include <QString>

namespace tessel {

struct PlacedFile {
    QString backup;   // the name the old file is kept under; empty when none was kept
    QString error;    // why the new file is not in place; empty when it is
    bool Ok() const { return error.isEmpty(); }
};

// Moves `staged` to `target`. An existing target becomes target.1, target.1 becomes target.2,
// and so on; what would go beyond target.<keep> is removed. keep 0: the target is replaced.
// Both files are in one folder, so the new file appears whole.
PlacedFile PlaceWithBackup(const QString& staged, const QString& target, int keep);

} // namespace tessel
