#include "tessel/transfer/BlockFilter.h"

#include <cstring>

namespace tessel {

QByteArray EndOfBlockSequence(EndOfBlock eob, bool eia)
{
    if (eia)
        return QByteArrayLiteral("\r");
    switch (eob) {
    case EndOfBlock::Cr:
        return QByteArrayLiteral("\r");
    case EndOfBlock::Lf:
        return QByteArrayLiteral("\n");
    case EndOfBlock::CrLf:
        break;
    }
    return QByteArrayLiteral("\r\n");
}

bool IsEmptyBlock(const char* block, qsizetype length)
{
    if (length > 0 && (block[0] == '\r' || block[0] == '\n'))
        return true;
    static constexpr char kEmptyChars[] = "0123456789)Nn \r\n";
    for (qsizetype i = 0; i < length; ++i) {
        const char c = block[i];
        if (c != '\0' && std::memchr(kEmptyChars, c, sizeof kEmptyChars - 1) == nullptr)
            return false;
    }
    return true;
}

} // namespace tessel
