#include "tessel/transfer/SendLoop.h"

#include <algorithm>

namespace tessel {

namespace {


enum class WaitEnd { Ready, Cancel, Lost };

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
    // at once: the wait sleeps until shortly before the waiting bytes are out and then looks
    // in short steps.
    WaitEnd WaitForEmptyOutput()
    {
        for (;;) {
            if (const WaitEnd end = Interrupted(); end != WaitEnd::Ready)
                return end;
            const int used = line_.OutBuffUsed();
            if (used == 0)
                return WaitEnd::Ready;
            hooks_.pump(EmptyOutputSleep(line_.CharTime() * used));
        }
    }

    // Hands bytes [from, to] to the port in pieces no longer than its output buffer, each
    // once the one before has gone out.
    WaitEnd Put(const QByteArray& data, qint64 from, qint64 to)
    {
        const qint64 piece = std::max(1, line_.OutSize());
        for (qint64 start = from; start <= to; start += piece) {
            if (start != from) {
                if (const WaitEnd end = WaitForEmptyOutput(); end != WaitEnd::Ready)
                    return end;
            }
            const qint64 length = std::min(piece, to - start + 1);
            if (!line_.PutBlock(data.constData() + start, static_cast<int>(length)))
                return WaitEnd::Lost;
            if (hooks_.progress)
                hooks_.progress(start);
        }
        return WaitEnd::Ready;
    }

    // One run: after the block delay, and once what went before has left, its bytes [from, to].
    WaitEnd SendRun(const QByteArray& data, qint64 from, qint64 to)
    {
        WaitEnd end = WaitForDelay();
        if (end == WaitEnd::Ready)
            end = WaitForEmptyOutput();
        if (end == WaitEnd::Ready)
            end = Put(data, from, to);
        return end;
    }

    SendResult Finish(WaitEnd end)
    {
        flags_.sendActive = false;
        flags_.cancelRequested = false;
        line_.FlushOutBuffer();
        if (end == WaitEnd::Lost)
            return SendResult::LineLost;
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

qint64 FirstRunEnd(const QByteArray& data, char eolChar)
{
    return data.indexOf(eolChar);
}

qint64 NextRunEnd(const QByteArray& data, qint64 from, char eolChar, int blocks)
{
    const qint64 last = data.size() - 1;
    qint64 found = -1;
    for (int i = 0; i < blocks; ++i) {
        const qint64 at = data.indexOf(eolChar, from);
        if (at < 0 || at >= last)
            break;
        found = at;
        from = at + 1;
    }
    return found;
}

std::chrono::microseconds EmptyOutputSleep(std::chrono::microseconds lineTimeLeft)
{
    if (lineTimeLeft > kWakeMargin + kFineStep)
        return std::min(lineTimeLeft - kWakeMargin, kPollInterval);
    return kFineStep;
}

int BlocksPerRun(int blockDelay)
{
    return blockDelay == 0 ? kBlocksPerRun : 1;
}

SendResult SendPreparedData(TransferLine& line, TransferFlags& flags, const QByteArray& data,
                            char eolChar, int blockDelay, const SendHooks& hooks)
{
    flags.sendActive = true;
    flags.stopRequested = false;
    flags.cancelRequested = false;
    flags.delayPending = false;

    Sender sender(line, flags, hooks);
    const int blocks = BlocksPerRun(blockDelay);
    const qint64 last = data.size() - 1;
    qint64 next = 0;
    qint64 runEnd = FirstRunEnd(data, eolChar);

    while (runEnd >= 0 && next < last) {
        if (const WaitEnd end = sender.SendRun(data, next, runEnd); end != WaitEnd::Ready)
            return sender.Finish(end);
        next = runEnd + 1;
        runEnd = NextRunEnd(data, next, eolChar, blocks);
        // The delay counts from the moment the run was queued.
        if (blockDelay > 1 && hooks.startBlockDelay)
            hooks.startBlockDelay();
    }

    // The last block, or a trailer, goes out as one final piece. A machine that needs the
    // block delay needs it before its last block too.
    if (next <= last) {
        if (const WaitEnd end = sender.SendRun(data, next, last); end != WaitEnd::Ready)
            return sender.Finish(end);
    }
    if (const WaitEnd end = sender.WaitForEmptyOutput(); end != WaitEnd::Ready)
        return sender.Finish(end);
    return SendResult::Complete;
}

} // namespace tessel
