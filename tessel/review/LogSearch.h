#pragma once
// Searching and saving the log the viewer shows, without the window.

#include <QString>

namespace tessel {

// Where the search text next occurs in `text`, any letter case, inside words too: from the
// character after the start of the selection (the occurrence found last), or from the caret
// itself when nothing is selected, so a log that starts with the text finds it first.
// -1 when it occurs no more or the search text is empty. There is no wrap-around: the
// operator reads the log top down.
qsizetype FindNextInLog(const QString& text, const QString& searchText, qsizetype selectionStart,
                        bool hasSelection);

// The name a log is saved under: ".log" added when the chosen name has no extension.
QString LogSaveName(const QString& chosen);

} // namespace tessel
