#pragma once
// A program asked for by name, from the office or a client: it must be a file right inside the
// machine's download folder. A name that climbs out of the folder, names a path, or is a link to
// somewhere else is refused, so no request can send a file the machine's folder does not hold.

#include <QString>

namespace tessel {

struct ProgramPath {
    QString path;     // the file inside the folder, when found
    QString refusal;  // why the name was refused; empty when it was not
    bool Ok() const { return refusal.isEmpty(); }
};

// Resolves `name` inside `folder`. Refused: an empty name, "." or "..", a name holding "/" or
// "\", a name that is no existing file, and one whose real path (links followed) lies outside
// the folder's real path.
ProgramPath ResolveProgramName(const QString& folder, const QString& name);

} // namespace tessel
