#include "tessel/transfer/UploadEndWatch.h"

namespace tessel {

UploadEndWatch::UploadEndWatch(const QByteArray& endText) : end_(endText)
{
    tail_.reserve(end_.size() + 1);
}

bool UploadEndWatch::IsLeaderByte(char c)
{
    switch (static_cast<unsigned char>(c)) {
    case 0x00:                                  // blank tape
    case 0x7F: case 0xFF:                       // rubbed-out frames
    case '\r': case '\n': case 0x80:            // line ends (0x80: EIA end of block)
    case ' ': case '\t':
    case 0x11: case 0x12: case 0x13: case 0x14: // reader and punch on/off codes
        return true;
    default:
        return false;
    }
}

bool UploadEndWatch::Feed(const char* data, qsizetype length)
{
    if (end_.isEmpty() || seen_.load())
        return false;
    const qsizetype n = end_.size();
    for (qsizetype i = 0; i < length; ++i, ++position_) {
        const char c = data[i];
        if (firstProgramByte_ < 0 && !IsLeaderByte(c))
            firstProgramByte_ = position_;
        tail_.append(c);
        if (tail_.size() > n)
            tail_.remove(0, 1);
        if (tail_ != end_)
            continue;
        // Only an End string with a program byte ahead of it ends the program.
        const qint64 start = position_ - n + 1;
        if (firstProgramByte_ >= 0 && firstProgramByte_ < start) {
            seen_ = true;
            return true;
        }
    }
    return false;
}

} // namespace tessel
