#pragma once
// Inside of ComPort, shared by its public members (ComPort.cpp) and its dispatch thread
// (ComPortDispatch.cpp). Everything marked (m) is guarded by mutex.

#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/RingBuffer.h"
#include "tessel/platform/serial/SerialDevice.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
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
// How far ahead of the line output is handed to the driver. The thread refills when no more
// than the low lead is left and tops up to the high lead. The low lead must outlast a late
// wake-up of the thread: a core that has gone to sleep can take milliseconds to wake, on
// virtual machines above all. While the port honours Xoff the high lead is at most
// kMaxLeadChars, so an Xoff finds no more than that in flight; the low lead is then what is
// left of it after a step of two characters, which also keeps the thread's sleeps short
// enough at high speeds that its core stays awake. Without Xoff the lead is time alone, so
// that a fast line gets whole runs per wake-up instead of a few characters.
constexpr int64_t kLeadLowNs = 4000000;
constexpr int64_t kLeadStepNs = 250000;
constexpr int kMinLeadLowChars = 2;
constexpr int kMinLeadStepChars = 2;
constexpr int kMaxLeadChars = 8;        // a control tolerates about ten after its Xoff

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
    mutable std::mutex mutex;

    // Open state.
    std::atomic<bool> open{false};
    PortOpenError lastError = PortOpenError::None;
    QString errorText;
    QString devicePath;
    QString registeredPath;             // key in the process-wide table of open devices
    SerialDevice* device = nullptr;     // the device in use while open
    std::unique_ptr<SerialDevice> ownDevice;
    std::unique_ptr<SerialDevice> testDevice;

    // Settings in force while open.
    LineSettings line;
    int inSize = 0;
    int outSize = 0;
    int bufferFull = 0;
    int bufferResume = 0;
    std::atomic<unsigned> hwFlow{0};
    std::atomic<SWFlowOptions> swFlow{SWFlowOptions::swfNone};
    int64_t charNs = 1000000;           // time one character takes on the line
    struct Lead {
        int low = kMinLeadLowChars;
        int high = kMinLeadLowChars + kMinLeadStepChars;
    };
    Lead lead;                          // without Xoff to honour
    Lead xoffLead;                      // while a received Xoff must stop the line within a few chars

    // Dispatch thread.
    std::thread thread;
    std::thread::id dispatchId;
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> lineVanished{false};
    std::atomic<uint64_t> generation{0};   // counts openings, so a late close cannot hit a new one

    // Buffers and flow (m).
    RingBuffer in;
    RingBuffer out;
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
    std::atomic<bool> rts{true};
    std::atomic<bool> dtr{true};

    // Triggers (m).
    std::vector<DataTrigger> dataTriggers;
    std::vector<TimerTrigger> timerTriggers;
    std::vector<StatusTrigger> statusTriggers;
    QByteArray history;                 // the latest received bytes, for data triggers
    uint64_t streamPos = 0;

    // Clock.
    std::atomic<bool> manualTicks{false};
    std::atomic<int> pendingTicks{0};

    // Errors and activity.
    uint16_t lineErrors = 0;            // (m)
    LineErrorCounts countsAtOpen;       // the driver's totals when we opened
    bool driverCounts = false;
    std::atomic<uint64_t> rxCount{0};
    std::atomic<uint64_t> txCount{0};
    std::atomic<bool> availPosted{false};

    // Engines.
    std::mutex stepMutex;
    std::shared_ptr<StepFunction> step;
    std::vector<std::pair<void*, Notifier>> notifiers;   // owner thread only

    // --- helpers ----------------------------------------------------------------------
    void Wake() const;
    bool OnDispatchThread() const { return std::this_thread::get_id() == dispatchId; }
    bool HonoursXoff() const {
        const SWFlowOptions o = swFlow.load();
        return o == SWFlowOptions::swfTransmit || o == SWFlowOptions::swfBoth;
    }
    bool SendsXoff() const {
        const SWFlowOptions o = swFlow.load();
        return o == SWFlowOptions::swfReceive || o == SWFlowOptions::swfBoth;
    }
    void Notify(PortNotification what);
    void CloseNow();   // owner thread: stop the thread, close the device, tell the notifiers

    // Dispatch thread (ComPortDispatch.cpp).
    void Run();
};

} // namespace tessel
