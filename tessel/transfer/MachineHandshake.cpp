#include "tessel/transfer/MachineHandshake.h"

#include <QElapsedTimer>

namespace tessel {

namespace {

QByteArray Watched(const QByteArray& text)
{
    return text.left(kTriggerLength);
}

// Software flow is switched off for the handshake strings and restored afterwards, so that an
// Xon or Xoff inside a machine's Ready or End string reaches the trigger.
class SoftwareFlowPause {
public:
    explicit SoftwareFlowPause(TransferLine& line)
        : line_(line), wasBoth_(line.SoftwareFlow() == LineSoftwareFlow::Both)
    {
        line_.SetSoftwareFlow(LineSoftwareFlow::None);
    }
    ~SoftwareFlowPause()
    {
        if (wasBoth_)
            line_.SetSoftwareFlow(LineSoftwareFlow::Both);
    }

private:
    TransferLine& line_;
    bool wasBoth_;
};

} // namespace

HandshakeEnd MachineHandshake::WaitForCts(const std::function<void()>& onWaiting)
{
    if (!line_.UsesRts())
        return HandshakeEnd::Done;
    line_.RaiseRts();
    if (onWaiting)
        onWaiting();
    return PumpUntil([this] { return line_.Cts(); });
}

HandshakeEnd MachineHandshake::PumpUntil(const std::function<bool()>& condition)
{
    for (;;) {
        if (flags_.resetRequested)
            return HandshakeEnd::Reset;
        if (!line_.IsOpen())
            return HandshakeEnd::LineLost;
        if (condition())
            return HandshakeEnd::Done;
        pump_(kPollInterval);
    }
}

LineTrigger MachineHandshake::ArmWait(const QByteArray& text, bool ignoreCase)
{
    // Armed before the string that makes the machine answer: the port matches only bytes that
    // arrive after the trigger was added, and a quick machine answers at once.
    waitTrigger_ = text.isEmpty() ? 0 : line_.AddDataTrigger(Watched(text), ignoreCase);
    flags_.awaitingTrigger = waitTrigger_ != 0;
    return waitTrigger_;
}

HandshakeEnd MachineHandshake::AwaitTrigger(const std::function<void()>& onWaiting)
{
    if (onWaiting)
        onWaiting();
    HandshakeEnd end = HandshakeEnd::Done;
    while (flags_.awaitingTrigger) {
        if (flags_.resetRequested) {
            end = HandshakeEnd::Reset;
            break;
        }
        if (!line_.IsOpen()) {
            end = HandshakeEnd::LineLost;
            break;
        }
        pump_(kPollInterval);
    }
    if (flags_.resetRequested)
        end = HandshakeEnd::Reset;
    if (end != HandshakeEnd::Done) {
        flags_.awaitingTrigger = false;
        if (waitTrigger_ != 0 && line_.IsOpen())
            line_.RemoveTrigger(waitTrigger_);
    }
    waitTrigger_ = 0;
    return end;
}

HandshakeEnd MachineHandshake::StartOfDownload(const QByteArray& start, const QByteArray& ready,
                                               const std::function<void()>& onWaiting)
{
    HandshakeEnd end = HandshakeEnd::Done;
    // From here to the end of the download nothing reads what the machine sends.
    line_.SetDropInput(true);
    {
        SoftwareFlowPause pause(line_);
        const bool wait = ArmWait(ready, false) != 0;
        if (!start.isEmpty())
            line_.PutString(start);
        if (wait)
            end = AwaitTrigger(onWaiting);
    }
    if (flags_.resetRequested)
        return HandshakeEnd::Reset;
    if (end == HandshakeEnd::Done && !line_.IsOpen())
        return HandshakeEnd::LineLost;
    return end;
}

HandshakeEnd MachineHandshake::EndOfDownload(const QByteArray& stop, const QByteArray& endText,
                                             bool ignoreCase, bool ownLoop,
                                             const std::function<void()>& onWaiting)
{
    SoftwareFlowPause pause(line_);
    if (ownLoop)
        flags_.sendActive = false;
    // A machine that talks while it finishes must not fill the input before its End string.
    line_.SetDropInput(true);
    const bool wait = ArmWait(endText, ignoreCase) != 0;
    if (!stop.isEmpty())
        line_.PutString(stop);
    const HandshakeEnd end = !wait ? (line_.IsOpen() ? HandshakeEnd::Done : HandshakeEnd::LineLost)
                                   : AwaitTrigger(onWaiting);
    line_.SetDropInput(false);
    return end;
}

QByteArray MachineHandshake::Waiting() const
{
    const int waiting = line_.InBuffUsed();
    QByteArray seen;
    seen.reserve(waiting);
    char c = 0;
    for (int i = 0; i < waiting && line_.PeekChar(i, c); ++i)
        seen.append(c);
    return seen;
}

void MachineHandshake::DiscardThrough(const QByteArray& text)
{
    const qsizetype at = text.isEmpty() ? -1 : Waiting().indexOf(text);
    if (at < 0) {
        line_.FlushInBuffer();
        return;
    }
    char c = 0;
    for (qsizetype i = 0; i < at + text.size(); ++i)
        line_.GetChar(c);
}

HandshakeEnd MachineHandshake::StartOfUpload(const QByteArray& start, const QByteArray& ready,
                                             const std::function<void()>& onWaiting)
{
    ForgetUploadEnd();
    flags_.endStringSeen = false;
    // The upload keeps everything the machine sends.
    line_.SetDropInput(false);
    const bool wait = ArmWait(ready, false) != 0;
    if (!start.isEmpty())
        line_.PutString(start);
    HandshakeEnd end = wait ? AwaitTrigger(onWaiting) : HandshakeEnd::Done;
    if (end == HandshakeEnd::Done && flags_.resetRequested)
        end = HandshakeEnd::Reset;
    if (end == HandshakeEnd::Done) {
        DiscardThrough(Watched(ready));
        pump_(std::chrono::microseconds(0));
        if (flags_.resetRequested)
            end = HandshakeEnd::Reset;
        else if (!line_.IsOpen())
            end = HandshakeEnd::LineLost;
    }
    return end;
}

HandshakeEnd MachineHandshake::StartOfMachineUpload(const QByteArray& ready, std::chrono::milliseconds quiet)
{
    ForgetUploadEnd();
    flags_.endStringSeen = false;
    line_.SetDropInput(false);
    const QByteArray watched = Watched(ready);
    if (watched.isEmpty())
        return PumpUntil([] { return true; });
    QElapsedTimer quietFor;
    quietFor.start();
    int waiting = line_.InBuffUsed();
    const HandshakeEnd end = PumpUntil([&] {
        if (Waiting().contains(watched))
            return true;
        // A full input buffer counts as quiet too: nothing more can come until it is read.
        if (const int now = line_.InBuffUsed(); now != waiting) {
            waiting = now;
            quietFor.restart();
        }
        return quietFor.elapsed() >= quiet.count();
    });
    if (end == HandshakeEnd::Done && Waiting().contains(watched))
        DiscardThrough(watched);
    return end;
}

bool MachineHandshake::ArmUploadEnd(const QByteArray& endText, const QByteArray& uploadStop)
{
    ForgetUploadEnd();
    flags_.endStringSeen = false;
    if (endText.isEmpty())
        return false;
    endWatch_ = std::make_shared<UploadEndWatch>(Watched(endText));
    // The port holds its own share: the watch outlives a notice still on its way.
    line_.WatchReceived([watch = endWatch_, notice = endNotice_](const char* data, int length) {
        if (watch->Feed(data, length) && notice)
            notice();
    });
    return UploadEndArrived(uploadStop);
}

bool MachineHandshake::UploadEndArrived(const QByteArray& uploadStop)
{
    if (!endWatch_ || !endWatch_->Seen())
        return false;
    ForgetUploadEnd();
    if (!uploadStop.isEmpty())
        line_.PutString(uploadStop);
    flags_.endStringSeen = true;
    return true;
}

HandshakeEnd MachineHandshake::WaitForFirstByte()
{
    return PumpUntil([this] { return line_.CharReady(); });
}

void MachineHandshake::TriggerFired(LineTrigger handle)
{
    line_.RemoveTrigger(handle);
    flags_.awaitingTrigger = false;
}

void MachineHandshake::ForgetUploadEnd()
{
    if (endWatch_)
        line_.WatchReceived({});
    endWatch_.reset();
}

} // namespace tessel
