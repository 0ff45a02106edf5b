#pragma once
// Where the transfer history lives. Beside the program, named after it
// (tessel.history.sqlite), when Tessel keeps its files there: the program's folder already
// holds the file or may be written. Otherwise history.sqlite in the user's data folder
// (~/.local/share/tessel/), so an installed Tessel keeps one history per user.

#include <QString>

namespace tessel {

// `dataFolder` empty: the user's data folder.
QString HistoryFilePath(const QString& programPath, const QString& dataFolder = QString());

// ~/.local/share/tessel (following XDG_DATA_HOME); not created here.
QString UserDataFolder();

} // namespace tessel
