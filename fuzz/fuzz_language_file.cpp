// Any bytes as a language file: the reader comes to an end, fills only slots 1-499,
// and no text is longer than a line may be.
#include "tessel/lang/MessageTable.h"

#include <cstdlib>

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadLanguageBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (HasMessage(0) || HasMessage(-1) || HasMessage(kMessageSlots))
        std::abort();
    for (int n = kFirstMessage; n < kMessageSlots; ++n) {
        const QString text = MessageText(n);
        // Counted in UTF-16 units: at most two per character.
        if (text.size() > 2 * kMaxLanguageLineChars || (HasMessage(n) != !text.isEmpty()))
            std::abort();
        if (n != kPrimaryFontSlot && text.contains(u'"'))
            std::abort();
    }
    return 0;
}
