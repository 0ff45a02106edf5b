#pragma once
// Tessel's command line: [-c config] [-m machine] [-d x] [file]. Options are recognised in
// any letter case. A file argument is taken as the file system names it (LongFileName); a
// later one replaces an earlier one. -c or -m at the very end takes an empty value.

#include <QString>
#include <QStringList>

namespace tessel {

struct CommandLine {
    QString cmdLineFile;
    QString cmdLineConfig;
    QString cmdLineMachine;
    // One entry per -d: the whole command line, to be shown in a message box.
    QStringList shownCommandLines;
};

// All arguments, the program path first, each followed by one space.
QString JoinCommandLine(const QStringList& arguments);

// `arguments` as the program received them, the program path first.
CommandLine ParseCommandLine(const QStringList& arguments);

} // namespace tessel
