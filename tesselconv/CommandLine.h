#pragma once
// The converter without its window, for migrating many PCs from a script:
//     tesselconv --input zencomm.cfg [--output tessel.cfg] [--backup | --no-backup]
//                [--move-text-config]
// The same conversion as the window's; the count goes to standard output, a failure to
// standard error. Without --output the file goes where the window would propose it. An
// existing output is kept as a .cfgbak copy unless --no-backup is given: nobody is there
// to be asked. A text configuration Tessel would read instead of the new file is named in
// a warning; --move-text-config moves it aside. --help lists the options, --version names
// the release.

#include <QString>
#include <QStringList>
#include <QTextStream>

namespace tesselconv {

// Exit codes of the command-line form.
enum ConversionExit : int {
    kExitConverted = 0,        // also after --help and --version
    kExitDamagedInput = 1,     // the read error: nothing written
    kExitUsage = 2,            // unknown option, missing --input, both backup options
    kExitInputNotConverted = 3,// not opened, or no machine in it
    kExitWriteFailed = 4,      // backup or output could not be written; old files intact
    kExitTextConfigKept = 5,   // converted, but the text configuration could not be moved aside
};

// True when the arguments (program path first) ask for the command-line form: one of the
// converter's own options, or any word beginning with two dashes. Qt's own options
// (-platform offscreen, -style fusion) are written with one dash and are the window's.
bool WantsCommandLine(const QStringList& arguments);

// Runs the command-line form and returns the exit code.
int RunCommandLine(const QStringList& arguments, const QString& programPath, QTextStream& out,
                   QTextStream& err, const QString& userFolder = QString());

} // namespace tesselconv
