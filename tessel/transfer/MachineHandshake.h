#pragma once
// The machine's handshakes around a transfer: waiting for CTS, sending a Start string and
// waiting for the Ready string before the program, sending the Stop string and waiting for the
// End string after it, and watching for the End string of an upload.
//
// A wait lasts until the machine answers or Reset is pressed (there is no time-out: an operator
// may take minutes to arm a tape reader). A port that closes under a wait (an unplugged adapter)
// ends it too.

#include "tessel/transfer/TransferFlags.h"
#include "tessel/transfer/TransferLine.h"
#include "tessel/transfer/WaitPump.h"

#include <QByteArray>
#include <functional>

namespace tessel {

enum class HandshakeEnd {
    Done,      // the step ran to its end
    Reset,     // Reset ended it
    LineLost,  // the port closed under it
};

// Only the first 255 characters of a longer trigger string are watched for.
inline constexpr int kTriggerLength = 255;

class MachineHandshake {
public:
    MachineHandshake(TransferLine& line, TransferFlags& flags, Pump pump)
        : line_(line), flags_(flags), pump_(std::move(pump)) {}

    // With hardware flow, raises RTS and waits for the machine's CTS. onWaiting runs once before
    // the wait.
    HandshakeEnd WaitForCts(const std::function<void()>& onWaiting);

    // Start of a download: what the machine sends is dropped from now on (nothing reads it),
    // software flow off so the strings pass without Xon/Xoff, the Start string, the wait for
    // Ready (case-sensitive), software flow back as it was.
    HandshakeEnd StartOfDownload(const QByteArray& start, const QByteArray& ready,
                                 const std::function<void()>& onWaiting);

    // End of a download: software flow off, the Stop string, the wait for the End string
    // (in any letter case after the own send loop, case-sensitive after a protocol) with what
    // else the machine sends dropped, then input kept again and software flow back as it was. `ownLoop` also clears sendActive. onWaiting runs before the End
    // wait; Done means the End string came (or none is set).
    HandshakeEnd EndOfDownload(const QByteArray& stop, const QByteArray& end, bool ignoreCase,
                               bool ownLoop, const std::function<void()>& onWaiting);

    // Start of an upload: the Start string, the wait for Ready, then the discard of what the
    // machine sent up to the end of its Ready string (everything, when none is set). What the
    // machine sent after Ready is the start of its program and stays for the protocol. The
    // End string (may be empty) is watched from here on but counts only after ArmUploadEnd.
    HandshakeEnd StartOfUpload(const QByteArray& start, const QByteArray& ready,
                               const QByteArray& end, const std::function<void()>& onWaiting);

    // Lets the upload End string count from now on; clears endStringSeen. A fast machine may
    // already have sent it with the program: then it counts as seen at once (the Stop string
    // goes out, endStringSeen is set) and true is returned, for the caller to show it.
    [[nodiscard]] bool ArmUploadEnd(const QByteArray& end, const QByteArray& uploadStop);
    // Waits until the machine's first byte has arrived.
    HandshakeEnd WaitForFirstByte();

    // The port's data-trigger event. Returns true when it was the upload End string: the
    // trigger is gone, the upload Stop string sent, endStringSeen set; the caller shows it.
    // Any other trigger ends the handshake wait in progress.
    [[nodiscard]] bool TriggerFired(LineTrigger handle, const QByteArray& uploadStop);

    // Forgets the upload End trigger (Reset, end of an upload) so a later trigger with the
    // same number is never taken for it.
    void ForgetUploadEnd();
    LineTrigger UploadEndTrigger() const { return uploadEndTrigger_; }

private:
    LineTrigger ArmWait(const QByteArray& text, bool ignoreCase);
    HandshakeEnd AwaitTrigger(const std::function<void()>& onWaiting);
    // Pumps until the condition holds, Reset is pressed or the line goes.
    HandshakeEnd PumpUntil(const std::function<bool()>& condition);
    void DiscardThrough(const QByteArray& text);

    TransferLine& line_;
    TransferFlags& flags_;
    Pump pump_;
    LineTrigger waitTrigger_ = 0;
    LineTrigger uploadEndTrigger_ = 0;
    bool uploadEndLive_ = false;   // the Ready string has been seen
};

} // namespace tessel
