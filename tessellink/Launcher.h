#pragma once
// What the launcher does, from the editor's title to the started DNC program.

#include <QString>
#include <QTextStream>

namespace tessellink {

class ForegroundWindow;
class InstallStore;
class ProgramStarter;
class MessageBoxes;

struct LauncherServices {
    ForegroundWindow& foreground;
    const InstallStore& store;
    QString launcherFolder;     // where `tessel` is looked for after the store's rows
    ProgramStarter& starter;
    MessageBoxes& boxes;
    QTextStream& errors;        // start failures are reported here
};

// Reads the foreground window's title once, takes the editor's file from it when the title is
// the CNC editor's and the file exists, finds the DNC program and starts it with that file as
// its only argument (or none). When the program is nowhere to be found, says so in a box.
void RunLauncher(LauncherServices services);

} // namespace tessellink
