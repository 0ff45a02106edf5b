#include "tessel/lang/MessageTable.h"
#include "tessel/lang/MessageSlots.h"

#include <array>

namespace tessel {

namespace {
std::array<QString, kMessageSlots>& Table()
{
    static std::array<QString, kMessageSlots> table;
    return table;
}

bool InTable(int number) { return number >= 0 && number < kMessageSlots; }
} // namespace

void SetMessageSlot(int number, const QString& text)
{
    if (InTable(number))
        Table()[number] = text;
}

bool HasMessage(int number)
{
    return InTable(number) && !Table()[number].isEmpty();
}

QString MessageText(int number)
{
    return InTable(number) ? Table()[number] : QString();
}

QString PrimaryFontName()
{
    return Table()[kPrimaryFontSlot];
}

void ClearMessageTable()
{
    for (QString& text : Table())
        text.clear();
}

} // namespace tessel
