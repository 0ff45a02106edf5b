#include "tessel/transfer/UploadEndWatch.h"

namespace tessel {

UploadEndWatch::UploadEndWatch(const QByteArray& endText) : end_(endText)
{
    tail_.reserve(end_.size() + 1);
}

bool UploadEndWatch::Feed(const char* data, qsizetype length)
{
    if (end_.isEmpty() || seen_.load())
        return false;
    const qsizetype n = end_.size();
    for (qsizetype i = 0; i < length; ++i) {
        tail_.append(data[i]);
        if (tail_.size() > n)
            tail_.remove(0, 1);
        if (tail_ == end_) {
            seen_ = true;
            return true;
        }
    }
    return false;
}

} // namespace tessel
