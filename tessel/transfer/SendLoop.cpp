#include "tessel/transfer/SendLoop.h"

#include <QBuffer>
#include <algorithm>

namespace tessel {

namespace {

enum class WaitEnd { Ready, Cancel, Lost, Unreadable };

class Sender {
public:
    Sender(TransferLine& line, TransferFlags& flags, const SendHooks& hooks)
        : line_(line), flags_(flags), hooks_(hooks) {}

    WaitEnd WaitForDelay()
    {
        while (flags_.delayPending) {
            if (const WaitEnd end = Interrupted(); end != WaitEnd::Ready)
                return end;
            hooks_.pump(kPollInterval);
        }
        return Interrupted();
    }

    // Waits until the port has handed every queued byte to the line. Once the buffer is
    // empty the line has less than a millisecond of output left, so the next run must follow
    // at once: the wait sleeps in the event loop until shortly before the waiting bytes are
    // out, and the last stretch on the port itself, which wakes it the moment the buffer
    // empties. (Sleeping until the port posts an event for its empty buffer was tried: the
    // window's thread, woken from a long sleep in the event loop, was often a millisecond late
    // and the line idled between runs. Looking in short steps woke that thread some twenty
    // times a run.)
    WaitEnd WaitForEmptyOutput()
    {
        for (;;) {
            if (const WaitEnd end = Interrupted(); end != WaitEnd::Ready)
                return end;
            const int used = line_.OutBuffUsed();
            if (used == 0)
                return WaitEnd::Ready;
            const std::chrono::microseconds left = line_.CharTime() * used;
            const bool lastStretch = left <= kWakeMargin + FineStep(line_.CharTime());
            if (lastStretch && line_.WaitOutBuffEmpty(left + kWakeMargin))
                continue;
            hooks_.pump(EmptyOutputSleep(left, line_.CharTime()));
        }
    }

    // Hands bytes [from, to] to the port in pieces no longer than its output buffer, each
    // once the one before has gone out.
    WaitEnd Put(ProgramWindow& program, qint64 from, qint64 to)
    {
        const qint64 piece = std::max(1, line_.OutSize());
        for (qint64 start = from; start <= to; start += piece) {
            if (start != from) {
                if (const WaitEnd end = WaitForEmptyOutput(); end != WaitEnd::Ready)
                    return end;
            }
            const int length = static_cast<int>(std::min(piece, to - start + 1));
            const char* bytes = program.Bytes(start, length);
            if (!bytes)
                return WaitEnd::Unreadable;
            if (!line_.PutBlock(bytes, length))
                return WaitEnd::Lost;
            if (hooks_.progress)
                hooks_.progress(start);
        }
        return WaitEnd::Ready;
    }

    // One run: after the block delay, and once what went before has left, its bytes [from, to].
    WaitEnd SendRun(ProgramWindow& program, qint64 from, qint64 to)
    {
        WaitEnd end = WaitForDelay();
        if (end == WaitEnd::Ready)
            end = WaitForEmptyOutput();
        if (end == WaitEnd::Ready)
            end = Put(program, from, to);
        return end;
    }

    SendResult Finish(WaitEnd end)
    {
        flags_.sendActive = false;
        flags_.cancelRequested = false;
        line_.FlushOutBuffer();
        if (end == WaitEnd::Lost)
            return SendResult::LineLost;
        if (end == WaitEnd::Unreadable)
            return SendResult::ProgramUnreadable;
        // Lets a Reset or Stop pressed just now run before the caller decides.
        hooks_.pump(std::chrono::microseconds(0));
        return flags_.stopRequested ? SendResult::Stopped : SendResult::Cancelled;
    }

private:
    WaitEnd Interrupted() const
    {
        if (flags_.cancelRequested)
            return WaitEnd::Cancel;
        if (!line_.IsOpen())
            return WaitEnd::Lost;
        return WaitEnd::Ready;
    }

    TransferLine& line_;
    TransferFlags& flags_;
    const SendHooks& hooks_;
};

} // namespace

qint64 FirstRunEnd(ProgramWindow& program, char eolChar)
{
    return program.IndexOf(eolChar, 0, program.Size());
}

qint64 FirstRunEnd(const QByteArray& data, char eolChar)
{
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    ProgramWindow program(device);
    return FirstRunEnd(program, eolChar);
}

qint64 NextRunEnd(ProgramWindow& program, qint64 from, char eolChar, int blocks)
{
    const qint64 last = program.Size() - 1;
    qint64 found = -1;
    for (int i = 0; i < blocks; ++i) {
        const qint64 at = program.IndexOf(eolChar, from, last);
        if (at < 0)
            break;
        found = at;
        from = at + 1;
    }
    return found;
}

qint64 NextRunEnd(const QByteArray& data, qint64 from, char eolChar, int blocks)
{
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    ProgramWindow program(device);
    return NextRunEnd(program, from, eolChar, blocks);
}

std::chrono::microseconds FineStep(std::chrono::microseconds charTime)
{
    return std::max(kFineStep, charTime / 2);
}

std::chrono::microseconds EmptyOutputSleep(std::chrono::microseconds lineTimeLeft,
                                           std::chrono::microseconds charTime)
{
    const std::chrono::microseconds fine = FineStep(charTime);
    if (lineTimeLeft > kWakeMargin + fine)
        return lineTimeLeft - kWakeMargin;
    return fine;
}

int BlocksPerRun(int blockDelay)
{
    return blockDelay == 0 ? kBlocksPerRun : 1;
}

SendResult SendPreparedData(TransferLine& line, TransferFlags& flags, QIODevice& device,
                            char eolChar, int blockDelay, const SendHooks& hooks)
{
    flags.sendActive = true;
    flags.stopRequested = false;
    flags.cancelRequested = false;
    flags.delayPending = false;

    Sender sender(line, flags, hooks);
    ProgramWindow program(device);
    const int blocks = BlocksPerRun(blockDelay);
    const qint64 last = program.Size() - 1;
    qint64 next = 0;
    qint64 runEnd = FirstRunEnd(program, eolChar);

    while (runEnd >= 0 && next < last && !program.Failed()) {
        if (const WaitEnd end = sender.SendRun(program, next, runEnd); end != WaitEnd::Ready)
            return sender.Finish(end);
        next = runEnd + 1;
        runEnd = NextRunEnd(program, next, eolChar, blocks);
        // The delay counts from the moment the run was queued.
        if (blockDelay > 1 && hooks.startBlockDelay)
            hooks.startBlockDelay();
    }
    if (program.Failed())
        return sender.Finish(WaitEnd::Unreadable);

    // The last block, or a trailer, goes out as one final piece. A machine that needs the
    // block delay needs it before its last block too.
    if (next <= last) {
        if (const WaitEnd end = sender.SendRun(program, next, last); end != WaitEnd::Ready)
            return sender.Finish(end);
    }
    if (const WaitEnd end = sender.WaitForEmptyOutput(); end != WaitEnd::Ready)
        return sender.Finish(end);
    return SendResult::Complete;
}

SendResult SendPreparedData(TransferLine& line, TransferFlags& flags, const QByteArray& data,
                            char eolChar, int blockDelay, const SendHooks& hooks)
{
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    return SendPreparedData(line, flags, device, eolChar, blockDelay, hooks);
}

} // namespace tessel
