#include "tessel/lang/MessageCatalogue.h"
#include "tessel/lang/MessageTable.h"

namespace tessel {

QString Text(const Message& m)
{
    if (HasMessage(m.number))
        return MessageText(m.number);
    return QString::fromUtf8(m.english);
}

} // namespace tessel
