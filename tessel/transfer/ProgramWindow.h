#pragma once
// A window onto the prepared program for the send loop: the loop looks ahead for the ends of
// blocks and hands runs to the port, and only the part around the run being sent is held in
// memory, so a program of gigabytes goes out with a few hundred kilobytes of buffer.

#include <QByteArray>
#include <QIODevice>

namespace tessel {

class ProgramWindow {
public:
    // The device is read from its start; it must stay open and unchanged while the window is used.
    explicit ProgramWindow(QIODevice& device);

    qint64 Size() const { return size_; }
    // Offset of the first `c` at or after `from` and before `end`; -1 when there is none (or
    // the device could not be read: see Failed).
    qint64 IndexOf(char c, qint64 from, qint64 end);
    // The bytes [from, from + length), valid until the next call; nullptr when they cannot be read.
    const char* Bytes(qint64 from, int length);
    // A read failed or came short of the size the device reported at the start.
    bool Failed() const { return failed_; }

private:
    bool Load(qint64 from, qint64 atLeast);

    QIODevice& device_;
    qint64 size_ = 0;
    QByteArray buffer_;
    qint64 start_ = 0;     // offset of buffer_[0]
    qint64 filled_ = 0;    // bytes of buffer_ that hold the device's bytes
    bool failed_ = false;
};

} // namespace tessel
