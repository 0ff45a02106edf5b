#pragma once
// The service's token: what a client must show when the service listens beyond this computer.
// It is made once, at random, into a file only the service's user may read, and read from there
// on every later start, so that a client set up once keeps working.

#include <QString>

namespace tessel {

struct ServiceToken {
    QString token;
    QString error;   // the file could not be read or made; the service does not listen then
};

// Reads the token in `path`, or makes one there (mode 0600, its folder made 0700 when missing).
// A file that others may read is made private first.
ServiceToken LoadOrMakeToken(const QString& path);

// The token file when none is named: tesseld.token in the user's data folder.
QString DefaultTokenPath();

} // namespace tessel
