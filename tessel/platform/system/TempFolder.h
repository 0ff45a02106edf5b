#pragma once
// The private temporary folder of this run.
//
// Transfer files and the terminal log use fixed-looking names (tsl…, log…). In a shared /tmp
// such names invite another user to plant a link; inside a folder only we can enter (mode 0700)
// they are safe. The folder is made on first use and removed with everything in it at exit.

#include <QString>

namespace tessel {

// Path of the folder; made on the first call. Empty when it cannot be made.
QString PrivateTempFolder();

// A name in the private folder, formed as <prefix><hex number>.tmp.
//  unique == 0: a new unique name; the empty file is created, like the system call the
//               transfer code was designed around. Empty when no file could be created.
//  unique != 0: the name formed from that number; nothing is created, so the same number
//               gives the same name every time.
QString TempFileName(const QString& prefix, unsigned unique);

// Removes the folder and its content. Called at exit; safe to call more than once.
void RemovePrivateTempFolder();

} // namespace tessel
