#include "tessel/terminal/ViewRows.h"

#include <algorithm>

namespace tessel {

int ViewRowLimit(int columns)
{
    return std::max(1, kViewCapChars / std::max(columns, 1));
}

QStringList SplitIntoRows(const QString& text, int usedInRow, int columns)
{
    columns = std::max(columns, 1);
    const qsizetype room = std::max(0, columns - usedInRow);
    QStringList pieces{text.left(room)};
    for (qsizetype pos = pieces.front().size(); pos < text.size(); pos += columns)
        pieces.append(text.mid(pos, columns));
    return pieces;
}

} // namespace tessel
