#pragma once
// Watches the program an upload receives for the machine's End string.
//
// NC tapes begin and end with the same mark (a %), and a machine whose End string is that mark
// punches it first: an End string found before any other program byte is the tape's leading
// mark and does not count. Blank tape, rubbed-out frames, line ends, spaces and the punch's
// on/off codes ahead of it are no program bytes.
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

    // Whether a byte may stand before a tape's leading mark without being part of the program.
    static bool IsLeaderByte(char c);

private:
    QByteArray end_;
    QByteArray tail_;                 // the latest bytes, as many as the End string has
    qint64 position_ = 0;             // bytes fed so far
    qint64 firstProgramByte_ = -1;    // position of the first program byte, -1: none yet
    std::atomic<bool> seen_{false};
};

} // namespace tessel
