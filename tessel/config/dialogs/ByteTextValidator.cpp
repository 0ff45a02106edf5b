#include "tessel/config/dialogs/ByteTextValidator.h"

#include <algorithm>

namespace tessel {

QValidator::State ByteTextValidator::validate(QString& input, int&) const
{
    const bool bytes = std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    return bytes ? Acceptable : Invalid;
}

} // namespace tessel
