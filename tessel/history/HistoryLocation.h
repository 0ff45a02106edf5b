#pragma once
// Where the transfer history lives: history.sqlite in the user's data folder
// (~/.local/share/tessel/), whatever folder the program runs from. Each user owns theirs,
// and no file dialog lists it: a dialog looks into the files of the folder it shows, and
// closing any descriptor of an SQLite file drops every lock the process holds on it, so a
// second Tessel could then take the write-ahead log from under this one.

#include <QString>

namespace tessel {

// `dataFolder` empty: the user's data folder.
QString HistoryFilePath(const QString& dataFolder = QString());

// Where an earlier Tessel kept the history: beside the program, named after it
// (tessel.history.sqlite). Read once, to carry its rows over; never written.
QString EarlierHistoryFilePath(const QString& programPath);

// ~/.local/share/tessel (following XDG_DATA_HOME); not created here.
QString UserDataFolder();

} // namespace tessel
