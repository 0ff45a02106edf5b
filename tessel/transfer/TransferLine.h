#pragma once
// The operations of the serial port that the transfer engine's own loops use: the send loop,
// the machine handshakes and the upload start. The window hands in its port through
// ComPortLine; tests can hand in a line of their own.

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <functional>

namespace tessel {

using LineTrigger = uint32_t;   // 0: no trigger

enum class LineSoftwareFlow { None, Both, Other };

class TransferLine {
public:
    virtual ~TransferLine() = default;

    virtual bool IsOpen() const = 0;

    // Output: bytes still waiting in our output buffer (0 once all went to the line), the
    // buffer's size, queueing (false when the port is closed or the bytes do not fit).
    virtual int OutBuffUsed() const = 0;
    virtual int OutSize() const = 0;
    virtual bool PutBlock(const char* data, int length) = 0;
    virtual bool PutString(const QByteArray& text) = 0;
    virtual void FlushOutBuffer() = 0;
    // Sleeps until the output buffer is empty (true) or maxWait has passed (false). A line that
    // cannot be waited on answers at once, and the loop then sleeps through its pump instead.
    virtual bool WaitOutBuffEmpty(std::chrono::microseconds /*maxWait*/) { return OutBuffUsed() == 0; }

    // Input.
    virtual bool CharReady() const = 0;
    virtual int InBuffUsed() const = 0;
    virtual bool PeekChar(int offset, char& c) const = 0;   // false: fewer bytes wait
    virtual bool GetChar(char& c) = 0;
    virtual void FlushInBuffer() = 0;
    // While a download runs nothing reads what the machine sends: it is dropped once the data
    // triggers have seen it, so the input never fills and the machine's Xon/Xoff and its End
    // string are always seen.
    virtual void SetDropInput(bool drop) = 0;

    // Data triggers: the port reports a fired trigger through its own event, which the window
    // routes to the transfer.
    virtual LineTrigger AddDataTrigger(const QByteArray& text, bool ignoreCase) = 0;
    virtual void RemoveTrigger(LineTrigger handle) = 0;

    // A watch on the received data: it is handed the bytes that wait unread, then every byte
    // as it arrives, each before anyone can read it. It may run on the port's own thread and
    // must not call the line. An empty function ends it; so does closing the line.
    using ReceivedBytes = std::function<void(const char* data, int length)>;
    virtual void WatchReceived(ReceivedBytes watch) = 0;

    // Flow control.
    virtual LineSoftwareFlow SoftwareFlow() const = 0;
    virtual void SetSoftwareFlow(LineSoftwareFlow flow) = 0;
    virtual bool UsesRts() const = 0;   // hardware flow drives RTS (machine handshake 2 or 3)
    virtual void RaiseRts() = 0;
    virtual bool Cts() const = 0;

    // Time one character takes on the line, to sleep as long as the waiting output needs.
    virtual std::chrono::microseconds CharTime() const = 0;
};

} // namespace tessel
