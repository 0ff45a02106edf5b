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
#include "tessel/transfer/UploadEndWatch.h"
#include "tessel/transfer/WaitPump.h"

#include <QByteArray>
#include <functional>
#include <memory>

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
    // machine sent after Ready is the start of its program and stays for the protocol.
    HandshakeEnd StartOfUpload(const QByteArray& start, const QByteArray& ready,
                               const std::function<void()>& onWaiting);

    // Start of an upload the machine began by itself: no Start string (the machine is already
    // sending), and a Ready string, when set, is looked for in what has come and what still
    // comes; it and what came before it are dropped, as StartOfUpload drops them. A machine
    // that stays quiet for `quiet` without it has sent its program without one: everything
    // stays for the protocol then.
    HandshakeEnd StartOfMachineUpload(const QByteArray& ready, std::chrono::milliseconds quiet);

    // Watches the program from here on for the upload End string (nothing when it is empty);
    // clears endStringSeen. The watch is handed the program bytes that already wait, then
    // every byte as it arrives, before the protocol can take it (UploadEndWatch: an End string
    // ahead of any other program byte is the tape's leading mark). A fast machine may already
    // have sent the End string with the program: then it counts at once (the Stop string goes
    // out, endStringSeen is set) and true is returned, for the caller to show it.
    [[nodiscard]] bool ArmUploadEnd(const QByteArray& end, const QByteArray& uploadStop);
    // Runs on the port's thread when the watch has seen the End string; the window posts it
    // to itself and calls UploadEndArrived there.
    void SetUploadEndNotice(std::function<void()> notice) { endNotice_ = std::move(notice); }
    // True once, when the End string has come since ArmUploadEnd: the watch ends, the upload
    // Stop string is sent, endStringSeen is set; the caller shows it. Exact at any moment: a
    // byte the protocol has received has been seen by the watch.
    [[nodiscard]] bool UploadEndArrived(const QByteArray& uploadStop);
    // Waits until the machine's first byte has arrived.
    HandshakeEnd WaitForFirstByte();

    // The port's data-trigger event: the trigger is removed and the handshake wait in
    // progress ends.
    void TriggerFired(LineTrigger handle);

    // Ends the watch for the upload End string (Reset, end of an upload).
    void ForgetUploadEnd();
    bool WatchingUploadEnd() const { return endWatch_ != nullptr; }

private:
    LineTrigger ArmWait(const QByteArray& text, bool ignoreCase);
    HandshakeEnd AwaitTrigger(const std::function<void()>& onWaiting);
    // Pumps until the condition holds, Reset is pressed or the line goes.
    HandshakeEnd PumpUntil(const std::function<bool()>& condition);
    void DiscardThrough(const QByteArray& text);
    // The bytes that wait, left where they are.
    QByteArray Waiting() const;

    TransferLine& line_;
    TransferFlags& flags_;
    Pump pump_;
    LineTrigger waitTrigger_ = 0;
    std::shared_ptr<UploadEndWatch> endWatch_;   // shared with the port's watch while it runs
    std::function<void()> endNotice_;
};

} // namespace tessel
