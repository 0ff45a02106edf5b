#include "tessel/transfer/ProgramWindow.h"

#include <algorithm>
#include <cstring>

namespace tessel {

namespace {

// Large enough that a run of a few blocks is nearly always found without a second read.
constexpr qint64 kWindowBytes = 256 * 1024;

} // namespace

ProgramWindow::ProgramWindow(QIODevice& device) : device_(device), size_(std::max<qint64>(device.size(), 0)) {}

bool ProgramWindow::Load(qint64 from, qint64 atLeast)
{
    const qint64 want = std::min(std::max(kWindowBytes, atLeast), size_ - from);
    if (buffer_.size() < want)
        buffer_.resize(want);
    start_ = from;
    filled_ = 0;
    if (!device_.seek(from)) {
        failed_ = true;
        return false;
    }
    while (filled_ < want) {
        const qint64 n = device_.read(buffer_.data() + filled_, want - filled_);
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        filled_ += n;
    }
    return true;
}

qint64 ProgramWindow::IndexOf(char c, qint64 from, qint64 end)
{
    end = std::min(end, size_);
    while (from < end) {
        if (from < start_ || from >= start_ + filled_) {
            if (!Load(from, 1))
                return -1;
        }
        const qint64 stop = std::min(end, start_ + filled_);
        const char* base = buffer_.constData() - start_;
        if (const void* at = std::memchr(base + from, c, size_t(stop - from)))
            return static_cast<const char*>(at) - base;
        from = stop;
    }
    return -1;
}

const char* ProgramWindow::Bytes(qint64 from, int length)
{
    if (from < 0 || length < 0 || from + length > size_)
        return nullptr;
    if (from < start_ || from + length > start_ + filled_) {
        if (!Load(from, length))
            return nullptr;
    }
    return buffer_.constData() + (from - start_);
}

} // namespace tessel
