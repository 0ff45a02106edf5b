#pragma once
// The terminal view keeps its text in rows of a fixed number of characters. A machine that
// sends without line ends would otherwise make one paragraph of megabytes, which no text
// widget lays out quickly enough to keep up with a fast line. Rows also let the view drop
// its oldest text a row at a time once it holds its limit.

#include <QString>
#include <QStringList>

namespace tessel {

// The most text the view holds; older text is dropped from the top. The log keeps it all.
constexpr int kViewCapChars = 1024 * 1024;

// Rows the view may hold for rows of `columns` characters, so that it holds at most
// kViewCapChars characters (at least one row).
int ViewRowLimit(int columns);

// Cuts text into the pieces that go into rows: the first piece fills the current row, which
// already holds `usedInRow` characters (it may be empty); each further piece starts a new row.
QStringList SplitIntoRows(const QString& text, int usedInRow, int columns);

} // namespace tessel
