#pragma once
// The serial port component: one machine line, owned by a dispatch thread while open.
//
// Contract summary (details beside each member):
//  - Settings are cached while closed. Open(true) composes them into one record
//    (PortSettings) and applies it in one place; the flow setters change their part of the
//    record in force and apply it again while the port is open.
//  - While open, a dispatch thread owns the device: it reads into the input buffer, scans
//    data triggers, counts 55-ms ticks for timer triggers, evaluates status triggers, writes
//    the output buffer at the line's pace and handles Xon/Xoff itself (swfBoth).
//  - A registered step function (the protocol engines) is called on the dispatch thread for
//    every trigger event, one call at a time.
//  - Window events (OnTriggerData, OnTriggerAvail, OnTriggerLineError) are queued to the
//    thread that owns the ComPort object (the UI thread).
//  - Open/closing/closed notifications are delivered on the owner thread. A line that vanishes
//    (unplugged adapter, simulator gone) is closed through the owner thread too.
//  - All members may be called from the owner thread and from inside a step function. None
//    of them waits for the driver's calls that the dispatch thread makes.
//  - Trigger handles are never reused while the program runs; 0 means "no trigger".

#include "tessel/platform/serial/LineErrorCounts.h"
#include "tessel/platform/serial/PortEvents.h"
#include "tessel/platform/serial/PortHolder.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessel {

class SerialDevice;

// Hardware flow options (bit set).
namespace HWFlowOption {
enum : unsigned {
    hwfUseDTR = 0x01,
    hwfUseRTS = 0x02,
    hwfRequireDSR = 0x04,
    hwfRequireCTS = 0x08,
};
}

enum class SWFlowOptions { swfNone, swfReceive, swfTransmit, swfBoth };

enum class FlowState { fcOff, fcOn, fcDsrHold, fcCtsHold, fcDcdHold, fcXOutHold, fcXInHold, fcXBothHold };

// Line error bits as LineError reports them.
namespace LineErrorBit {
enum : uint16_t {
    Overrun = 0x02, Parity = 0x04, Framing = 0x08, Break = 0x10, BufferOverflow = 0x01,
};
}

enum class PortNotification { Opened, Closing, Closed };

// Why Open(true) failed; the caller turns this into its status message.
enum class PortOpenError {
    None,
    AlreadyOpen,      // open already in this program
    NoSuchDevice,     // ENOENT, ENODEV, ENXIO
    NotASerialDevice, // the path is there but no serial line (a folder, a plain file, /dev/null)
    InUse,            // held by another program (exclusive open, lock, EBUSY)
    AccessDenied,     // EACCES, EPERM: the user may not use the device; see OpenErrorText()
    Other,            // anything else; see OpenErrorText()
};

class ComPort : public QObject {
    Q_OBJECT
public:
    using StepFunction = std::function<void(unsigned message, TriggerHandle handle)>;
    using Notifier = std::function<void(PortNotification)>;

    explicit ComPort(QObject* parent = nullptr);
    ~ComPort() override;   // closes the port (stopping the dispatch thread first)

    // --- settings: applied when the port opens ---------------------------------
    int Baud = 19200;
    int ComNumber = 0;          // 1..9, mapped to a device through the port map
    int DataBits = 8;
    int StopBits = 1;
    int Parity = 0;             // 0 none, 1 odd, 2 even
    unsigned HWFlowOptions = 0; // HWFlowOption bits
    int InSize = 4096;
    int OutSize = 4096;
    int BufferFull = 0;         // input level that makes us send Xoff (0: 3/4 of InSize)
    int BufferResume = 0;       // input level that makes us send Xon (0: 1/4 of InSize)

    // Device path to open instead of the port map's (tests and the terminal may set it).
    // Empty: the port map decides from ComNumber.
    QString DeviceOverride;
    // File holding the port map (COM<n>=<device> lines); empty: /dev/ttyS<n-1> for all.
    QString PortMapPath;

    // Software flow; may be switched while open, where it takes effect at once.
    void SetSWFlowOptions(SWFlowOptions options);
    SWFlowOptions GetSWFlowOptions() const;
    // Sets HWFlowOptions; while open the change takes effect at once (RTS/CTS in the driver).
    void SetHWFlowOptions(unsigned options);

    // --- open and close ------------------------------------------------------------
    // true: opens with the settings in force; returns false and fills the error on failure.
    // A ComNumber outside 1..9 is NoSuchDevice; a speed, data bits, stop bits or parity the
    // line cannot take is Other, with OpenErrorText naming the setting. Nothing is changed
    // into something the line can take.
    // false: closes if open. Output still queued (an XMODEM cancel, say) gets a short bounded
    // time to reach the line first; on a line held by Xoff, CTS or DSR it is dropped at once,
    // so a held line never keeps the program waiting.
    bool SetOpen(bool open);
    bool Open() const;
    PortOpenError LastOpenError() const;
    // The system's reason for AccessDenied and Other (or the refused setting); for
    // NotASerialDevice, NotASerialDeviceText().
    QString OpenErrorText() const;
    // For InUse: the program that holds the line (its lock names it); none when it cannot be told.
    std::optional<PortHolder> OpenHolder() const;
    QString DevicePath() const;     // device opened (or tried) last

    // For tests: use this device instead of a POSIX one at the next open (and every later
    // one); the port keeps it until it is destroyed or another device replaces it.
    void SetDeviceForTesting(std::unique_ptr<SerialDevice> device);

    // --- data -------------------------------------------------------------------------
    // Queue bytes for sending. Return false (nothing queued) when the port is closed or the
    // bytes do not fit in the free output space.
    bool PutChar(char c);
    bool PutString(const QByteArray& text);
    bool PutBlock(const char* data, int length);
    // Take one received byte; false when none waits.
    bool GetChar(char& c);
    bool CharReady() const;
    // Peek without consuming (offset 0 = next byte to be read); false when not that many wait.
    bool PeekChar(int offset, char& c) const;

    // Watch on the received data: it sees every data byte in the order it arrived, before any
    // reader can take it. Installing one first hands it the bytes that wait unread. It runs
    // with the port's lock held (on the dispatch thread, or on the caller's for the waiting
    // bytes), so it must not call the port; it may post to other threads. Received Xon/Xoff
    // taken out as flow never reach it. Like a trigger it belongs to one opening: closing ends
    // it, and one installed while the port is closed is dropped. An empty function removes it.
    using ReceiveWatch = std::function<void(const char* data, int length)>;
    void WatchReceived(ReceiveWatch watch);

    // While on, what the machine sends passes flow control and the data triggers and is then
    // dropped instead of kept: during a download nothing reads the input, and a buffer left to
    // fill would stop the reading, and with it the machine's Xon/Xoff and the End string.
    // Switching it on drops what waits. Each opening starts with it off.
    void SetDropInput(bool drop);

    int InBuffUsed() const;
    int InBuffFree() const;
    int OutBuffUsed() const;
    // Sleeps until the dispatch thread has handed the last queued byte to the line (true), or
    // maxWait has passed with bytes still waiting (false). It wakes the moment the buffer
    // empties, so a loop that queues onto an empty buffer follows at once. Closed: true.
    bool WaitOutBuffEmpty(std::chrono::microseconds maxWait) const;
    int OutBuffFree() const;
    void FlushInBuffer();
    void FlushOutBuffer();

    // --- triggers ----------------------------------------------------------------------
    // Triggers belong to one opening of the port: closing removes them all, and adding one
    // while the port is closed returns 0.
    // Data trigger: fires OnTriggerData (and the step function) when text arrives in the input
    // stream, split across reads or not. Only the first 255 bytes of a longer text are watched;
    // only bytes that arrive after the trigger was added can match. With software flow on,
    // received Xon/Xoff are flow, not data, and never take part in a match.
    TriggerHandle AddDataTrigger(const QByteArray& text, bool ignoreCase);
    // Timer trigger: armed by SetTimerTrigger for a number of 55-ms ticks.
    TriggerHandle AddTimerTrigger();
    void SetTimerTrigger(TriggerHandle handle, int ticks, bool activate);
    int TimerTicksLeft(TriggerHandle handle) const;   // 0 when not armed
    // Status trigger: armed by SetStatusTrigger for a level (bytes) or a ModemLine mask.
    TriggerHandle AddStatusTrigger(StatusTriggerKind kind);
    void SetStatusTrigger(TriggerHandle handle, int value, bool activate);
    bool RemoveTrigger(TriggerHandle handle);

    // --- modem lines, flow, errors ------------------------------------------------------
    void SetRTS(bool on);
    bool RTS() const;
    void SetDTR(bool on);
    // A line without modem lines (pseudo-terminal, three-wire adapter) reads CTS, DSR and
    // DCD as on, as a DNC cable with its handshake pins looped back does.
    bool CTS() const;
    bool DSR() const;
    bool DCD() const;
    // Whether the open line can tell its modem lines at all (CTS, DSR and DCD above are stand-ins
    // otherwise); false while closed.
    bool ModemLinesKnown() const;
    FlowState GetFlowState() const;
    uint16_t LineError() const;   // pending line errors (LineErrorBit set); reading clears them
    // The errors the driver counted since the port opened (a transfer takes the difference of
    // two readings); nothing while closed or when the driver keeps no counts (pseudo-terminals).
    std::optional<LineErrorCounts> LineErrorsSinceOpen() const;

    // Activity counters for the lamps (bytes received / sent since open).
    uint64_t RxCount() const;
    uint64_t TxCount() const;
    // Bytes of the output buffer handed to the device since open: what the line really got of
    // what was queued (output flushed before it went is not in it), without our Xon/Xoff.
    uint64_t DataWritten() const;

    // --- protocol engine hooks -----------------------------------------------------------
    void RegisterStepFunction(StepFunction step);   // empty function unregisters
    void AddNotifier(void* owner, Notifier notifier);
    void RemoveNotifier(void* owner);

    // --- test hooks ----------------------------------------------------------------------
    // With manual ticks the dispatch thread counts no ticks from the clock; AdvanceTicks(n)
    // makes it count n ticks at once (timer triggers fire exactly as the clock would).
    void SetManualTicks(bool manual);
    void AdvanceTicks(int n);

signals:
    void OnTriggerData(tessel::TriggerHandle handle);
    void OnTriggerAvail(int count);
    void OnTriggerLineError(uint16_t errors);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tessel
