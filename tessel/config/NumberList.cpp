#include "tessel/config/ConfigFile.h"

#include <limits>

namespace tessel {

namespace {

// A decimal integer after optional leading spaces: optional sign, digits, 32-bit range.
// Anything else is not a number and counts as 0.
int32_t ToInteger(QByteArrayView field)
{
    qsizetype i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    if (i == field.size())
        return 0;
    long long value = 0;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(value);
}

} // namespace

int ParseNumberList(const QByteArray& text, std::array<int32_t, kMaxNumberListValues>& values)
{
    values.fill(0);
    const QByteArray list = text + ',';
    int taken = 0;
    qsizetype start = 0;
    while (taken < kMaxNumberListValues) {
        const qsizetype comma = list.indexOf(',', start);
        if (comma < 0)
            break;
        values[taken++] = ToInteger(QByteArrayView(list).sliced(start, comma - start));
        start = comma + 1;
    }
    return taken - 1;
}

} // namespace tessel
