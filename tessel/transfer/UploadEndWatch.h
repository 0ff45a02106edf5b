#pragma once
// Watches the program an upload receives for the machine's End string.
//
// The port feeds the bytes on its own thread, before the protocol can take them, so that once
// the protocol has received a byte the watch has seen it; Seen() may be read from any thread.

#include <QByteArray>
#include <atomic>

namespace tessel {

class UploadEndWatch {
public:
    explicit UploadEndWatch(const QByteArray& endText);

    // Feeds received bytes in the order they arrived. True when they completed the End string
    // (once; later bytes are not looked at).
    bool Feed(const char* data, qsizetype length);
    bool Seen() const { return seen_.load(); }

private:
    QByteArray end_;
    QByteArray tail_;                 // the latest bytes, as many as the End string has
    std::atomic<bool> seen_{false};
};

} // namespace tessel
