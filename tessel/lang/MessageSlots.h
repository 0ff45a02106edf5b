#pragma once
// Filling the message table; used by the language file reader only.

#include <QString>

namespace tessel {

// Stores `text` in slot `number` (an empty text empties the slot); other numbers are ignored.
void SetMessageSlot(int number, const QString& text);

} // namespace tessel
