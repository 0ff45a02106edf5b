#include "tessel/review/LogSearch.h"

#include <QFileInfo>

namespace tessel {

qsizetype FindNextInLog(const QString& text, const QString& searchText, qsizetype selectionStart,
                        bool hasSelection)
{
    if (searchText.isEmpty())
        return -1;
    const qsizetype from = std::max<qsizetype>(selectionStart, 0) + (hasSelection ? 1 : 0);
    if (from > text.size())
        return -1;
    return text.indexOf(searchText, from, Qt::CaseInsensitive);
}

QString LogSaveName(const QString& chosen)
{
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + QStringLiteral(".log");
}

} // namespace tessel
