#pragma once
// Inside of ComPort, shared by its public members (ComPort.cpp) and its dispatch thread
// (ComPortDispatch.cpp). Everything marked (m) is guarded by mutex; the device is called
// outside it.

#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/PortSettings.h"
#include "tessel/platform/serial/RingBuffer.h"
#include "tessel/platform/serial/SerialDevice.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tessel {

using PortClock = std::chrono::steady_clock;

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr int kTickMs = 55;             // the timer triggers' unit
constexpr int kMaxDataTrigger = 255;    // longest text a data trigger watches
constexpr int kModemPollMs = 10;        // how often modem lines are read while they matter
// Closing gives queued output this long, plus its line time, to reach the machine; never more
// than the limit, so that closing never keeps the program waiting for long.
constexpr int kCloseDrainMs = 100;
constexpr int kCloseDrainLimitMs = 1000;

TriggerHandle NextTriggerHandle();

struct DataTrigger {
    TriggerHandle handle;
    QByteArray text;
    bool ignoreCase;
    uint64_t addedAt;   // stream position when added: only later bytes can match
};

struct TimerTrigger {
    TriggerHandle handle;
    int ticksLeft = 0;
    bool active = false;
};

struct StatusTrigger {
    TriggerHandle handle;
    StatusTriggerKind kind;
    int value = 0;
    bool active = false;
    unsigned linesWhenArmed = 0;
};

struct PortEvent {
    unsigned message;
    TriggerHandle handle;
};

struct ComPort::Impl {
    explicit Impl(ComPort* owner) : q(owner) {}

    ComPort* q;
    // Guards the buffers, flow state, triggers and settings record. Never held across a call
    // into the device or a step: a window call waits at most for a few buffer operations.
    mutable std::mutex mutex;

    // Open state.
    std::atomic<bool> open{false};
    PortOpenError lastError = PortOpenError::None;
    QString errorText;
    std::optional<PortHolder> holder;   // who holds the line, when it was refused as in use
    QString devicePath;
    QString registeredPath;             // key in the process-wide table of open devices
    SerialDevice* device = nullptr;     // the device in use while open
    std::unique_ptr<SerialDevice> ownDevice;
    std::unique_ptr<SerialDevice> testDevice;

    // Settings (m): the record in force while open. Its flow options are also kept while the
    // port is closed: the setters for flow may be called at any time.
    PortSettings settings;
    std::mutex applyMutex;              // one setter at a time applies the record to the driver
    LinePace pace;                      // fixed for an opening; set before the thread starts

    // Dispatch thread.
    std::thread thread;
    std::thread::id dispatchId;
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> lineVanished{false};
    // Closing: the thread goes on until the line has sent what is queued, is held, or the
    // deadline has passed, and then ends itself. The deadline is set before draining.
    std::atomic<bool> draining{false};
    PortClock::time_point drainDeadline;
    bool closing = false;               // owner thread: a close is under way
    std::atomic<uint64_t> generation{0};   // counts openings, so a late close cannot hit a new one

    // Buffers and flow (m).
    RingBuffer in;
    RingBuffer out;
    mutable std::condition_variable outEmptied;   // told whenever out becomes empty
    uint64_t outFlushes = 0;            // FlushOutBuffer calls: output handed over meanwhile is not dropped again
    bool outHeldByXoff = false;         // the machine sent Xoff
    bool sentXoff = false;              // we sent Xoff: our input is held
    bool rtsDropped = false;
    bool dtrDropped = false;
    bool ctsHold = false;
    bool dsrHold = false;
    bool readingStopped = false;        // input buffer full
    QByteArray flowBytes;               // Xon/Xoff to send ahead of the data
    bool discardOutput = false;         // FlushOutBuffer asked the driver to drop its queue
    bool resumeCheck = false;           // a reader taking bytes may have to wake the thread
    bool dropInput = false;             // received bytes are dropped once the triggers saw them
    std::atomic<bool> rts{true};
    std::atomic<bool> dtr{true};

    // Triggers (m).
    std::vector<DataTrigger> dataTriggers;
    std::vector<TimerTrigger> timerTriggers;
    std::vector<StatusTrigger> statusTriggers;
    QByteArray history;                 // the latest received bytes, for data triggers
    ReceiveWatch receiveWatch;          // sees the data bytes as they are taken in
    uint64_t streamPos = 0;

    // Clock.
    std::atomic<bool> manualTicks{false};
    std::atomic<int> pendingTicks{0};

    // Errors and activity.
    uint16_t lineErrors = 0;            // (m)
    LineErrorCounts countsAtOpen;       // the driver's totals when we opened
    LineErrorCounts countsNow;          // (m) the driver's totals as last read
    bool driverCounts = false;
    std::atomic<uint64_t> rxCount{0};
    std::atomic<uint64_t> txCount{0};
    std::atomic<uint64_t> dataTxCount{0};   // txCount less the Xon/Xoff we sent ourselves
    std::atomic<bool> availPosted{false};

    // Engines.
    std::mutex stepMutex;
    std::shared_ptr<StepFunction> step;
    std::vector<std::pair<void*, Notifier>> notifiers;   // owner thread only

    // --- helpers ----------------------------------------------------------------------
    void Wake() const;
    bool OnDispatchThread() const { return std::this_thread::get_id() == dispatchId; }
    void Notify(PortNotification what);
    // Opens the device with the record and starts the thread; false (device closed) on failure.
    bool Start(const QString& path, const PortSettings& record);
    // A setter's change to the record: put in force at once; while open the driver gets the
    // line part of the record again when that changed. Any thread, a step included.
    void ChangeSettings(const std::function<void(PortSettings&)>& change);
    void CloseNow();   // owner thread: stop the thread, close the device, tell the notifiers
    // Owner thread, closing: lets the dispatch thread send what is queued for a bounded time;
    // the thread has ended when this returns (unless it could not send at all).
    void LetOutputDrain();

    // Dispatch thread (ComPortDispatch.cpp).
    struct DispatchLoop;
    void Run();
};

} // namespace tessel
