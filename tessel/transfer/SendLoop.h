#pragma once
// The program's own send loop for machines on Xon/Xoff: the prepared file goes out in runs
// of whole blocks, each handed to the port only when the port has sent everything before it,
// so that a machine's Xoff finds at most one run waiting and Stop silences the line at once.

#include "tessel/transfer/ProgramWindow.h"
#include "tessel/transfer/TransferFlags.h"
#include "tessel/transfer/TransferLine.h"
#include "tessel/transfer/WaitPump.h"

#include <QByteArray>
#include <QIODevice>
#include <functional>

namespace tessel {

// Without a block delay five blocks make one run; a delay makes every block its own run.
inline constexpr int kBlocksPerRun = 5;
// Progress is first shown once more than this many bytes have gone out.
inline constexpr qint64 kProgressThreshold = 400;

// Where the first run ends: the first end of block anywhere in the data; -1 when there is none.
qint64 FirstRunEnd(ProgramWindow& program, char eolChar);
qint64 FirstRunEnd(const QByteArray& data, char eolChar);

// Where the run starting at `from` ends: the last of at most `blocks` ends of block found one
// after another from `from` on, the data's last byte excluded (the final piece carries it);
// -1 when none is found.
qint64 NextRunEnd(ProgramWindow& program, qint64 from, char eolChar, int blocks);
qint64 NextRunEnd(const QByteArray& data, qint64 from, char eolChar, int blocks);

// The wait for the port's empty output buffer wakes this long before the waiting bytes should
// be out (the event loop's timers are no finer than a millisecond and may be late) and then
// sleeps on the port itself; on a line that cannot be waited on it looks every fine step, well
// within the line time the port keeps ahead of its buffer: at least kFineStep, half a
// character on slower lines.
inline constexpr std::chrono::microseconds kWakeMargin{2000};
inline constexpr std::chrono::microseconds kFineStep{100};

std::chrono::microseconds FineStep(std::chrono::microseconds charTime);

// How long the wait sleeps while the waiting bytes need `lineTimeLeft` on the line, each
// character `charTime`. The long sleep needs no cap: whatever could end the wait sooner
// (Reset, Stop, a lost line) comes as an event, which cuts the sleep short.
std::chrono::microseconds EmptyOutputSleep(std::chrono::microseconds lineTimeLeft,
                                           std::chrono::microseconds charTime);

// Runs per block delay: 5 when there is no delay, else 1.
int BlocksPerRun(int blockDelay);

enum class SendResult {
    Complete,   // every byte has been handed to the line and the line has taken it
    Cancelled,  // Reset ended the sending: the caller resets the transfer
    Stopped,    // Stop ended the sending: the port and the transfer stay as they are
    LineLost,   // the port closed under the loop (adapter unplugged) or refused the bytes
    ProgramUnreadable,   // the prepared program could not be read: the caller resets the transfer
};

struct SendHooks {
    Pump pump;
    // Sets delayPending and starts the block-delay timer, which clears it again.
    std::function<void()> startBlockDelay;
    // Bytes sent before the piece just queued (for sentChars and the progress display).
    std::function<void(qint64 sentBefore)> progress;
};

// Sends the program over `line`, reading it as it goes (the device from its start to the size it
// has when the send begins). Sets flags.sendActive and clears stopRequested, cancelRequested and
// delayPending first. When it returns Complete, sendActive is still set (the end handshake
// clears it); on every other result sendActive and cancelRequested are clear and the waiting
// output has been discarded.
SendResult SendPreparedData(TransferLine& line, TransferFlags& flags, QIODevice& program,
                            char eolChar, int blockDelay, const SendHooks& hooks);
SendResult SendPreparedData(TransferLine& line, TransferFlags& flags, const QByteArray& data,
                            char eolChar, int blockDelay, const SendHooks& hooks);

} // namespace tessel
