#include "tessel/platform/serial/ComPort.h"

#include "tessel/platform/serial/ComPortImpl.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/serial/LineDevices.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <set>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tessel {

namespace {

// Devices open in this program: a second component on the same line is refused
// before the system is asked.
std::mutex openDevicesMutex;
std::set<QString>& OpenDevices()
{
    static std::set<QString> devices;
    return devices;
}

QString DeviceKey(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

TriggerHandle NextTriggerHandle()
{
    // Program-wide and only ever counting up: a handle kept from an earlier transfer
    // can never name a trigger of a later one.
    static std::atomic<TriggerHandle> next{1};
    return next.fetch_add(1);
}

void ComPort::Impl::Wake() const
{
    // The dispatch thread looks at everything again after each step it runs: it never needs
    // waking by itself, and a step that queues a block character by character costs no calls.
    if (wakeFd >= 0 && !OnDispatchThread()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = ::write(wakeFd, &one, sizeof one);
    }
}

void ComPort::Impl::Notify(PortNotification what)
{
    // A notifier may remove itself (or others) while being told.
    const auto copy = notifiers;
    for (const auto& entry : copy) {
        const bool stillThere = std::any_of(notifiers.begin(), notifiers.end(),
                                            [&](const auto& n) { return n.first == entry.first; });
        if (stillThere && entry.second)
            entry.second(what);
    }
}

void ComPort::Impl::CloseNow()
{
    if (closing || (!thread.joinable() && device == nullptr))
        return;
    closing = true;
    // Told while the line is still open, so that a running transfer can queue its cancel.
    Notify(PortNotification::Closing);
    open = false;
    LetOutputDrain();
    stopRequested = true;
    Wake();
    if (thread.joinable())
        thread.join();
    // The thread is gone before the device closes: nothing touches a closed descriptor.
    if (device)
        device->Close();
    device = nullptr;
    ownDevice.reset();
    if (wakeFd >= 0)
        ::close(wakeFd);
    wakeFd = -1;
    {
        std::lock_guard<std::mutex> lock(mutex);
        in.Clear();
        out.Clear();
        outEmptied.notify_all();
        dataTriggers.clear();
        receiveWatch = nullptr;
        timerTriggers.clear();
        statusTriggers.clear();
        history.clear();
        flowBytes.clear();
        outHeldByXoff = sentXoff = rtsDropped = dtrDropped = ctsHold = dsrHold = false;
        readingStopped = discardOutput = dropInput = false;
    }
    {
        std::lock_guard<std::mutex> lock(openDevicesMutex);
        OpenDevices().erase(registeredPath);
    }
    registeredPath.clear();
    closing = false;
    Notify(PortNotification::Closed);
}

void ComPort::Impl::LetOutputDrain()
{
    // A thread that has stopped (a step closed the port, the line vanished) sends nothing more.
    if (!thread.joinable() || stopRequested || lineVanished)
        return;
    int waiting = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        waiting = out.Size() + int(flowBytes.size());
    }
    // What is queued, and what the driver may still hold, needs its line time.
    const auto lineTime = std::chrono::nanoseconds(pace.charNs * (waiting + pace.lead.high));
    const auto allowed = std::min<PortClock::duration>(std::chrono::milliseconds(kCloseDrainMs) + lineTime,
                                                       std::chrono::milliseconds(kCloseDrainLimitMs));
    drainDeadline = PortClock::now() + allowed;
    draining = true;
    Wake();
    thread.join();
}

bool ComPort::Impl::Start(const QString& path, const PortSettings& record)
{
    if (testDevice) {
        device = testDevice.get();
    } else {
        ownDevice = DeviceForLine(path);
        device = ownDevice.get();
    }
    QString reason;
    const PortOpenError error = device->Open(path, record.line, reason);
    if (error != PortOpenError::None) {
        holder = error == PortOpenError::InUse ? device->Holder() : std::nullopt;
        device = nullptr;
        ownDevice.reset();
        lastError = error;
        errorText = reason;
        return false;
    }

    pace = PaceFor(record.line);
    {
        std::lock_guard<std::mutex> lock(mutex);
        settings = record;
        in.Reset(record.inSize);
        out.Reset(record.outSize);
        dropInput = false;
        history.clear();
        streamPos = 0;
        lineErrors = 0;
    }
    rxCount = 0;
    txCount = 0;
    dataTxCount = 0;
    availPosted = false;
    driverCounts = device->ReadLineErrors(countsAtOpen);
    {
        std::lock_guard<std::mutex> lock(mutex);
        countsNow = countsAtOpen;
    }
    device->SetRTS(rts);
    device->SetDTR(dtr);
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    stopRequested = false;
    lineVanished = false;
    draining = false;
    ++generation;
    open = true;
    thread = std::thread([this] { Run(); });
    dispatchId = thread.get_id();
    return true;
}

ComPort::ComPort(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

ComPort::~ComPort()
{
    d->CloseNow();
}

void ComPort::Impl::ChangeSettings(const std::function<void(PortSettings&)>& change)
{
    // Two setters on two threads must leave the driver with the record that is in force.
    std::lock_guard<std::mutex> applying(applyMutex);
    LineSettings line;
    bool lineChanged = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        PortSettings next = settings;
        change(next);
        next.line.hardwareFlow = DriverHandlesRtsCts(next.hwFlow);
        next.line.xonXoff = next.HonoursXoff();
        lineChanged = next.line != settings.line;
        settings = next;
        line = settings.line;
        if (!settings.HonoursXoff())
            outHeldByXoff = false;
        if (!settings.SendsXoff() && sentXoff && open) {
            // The machine was told to stop; do not leave it waiting for an Xon that never comes.
            flowBytes.append(kXon);
            sentXoff = false;
        }
    }
    if (lineChanged && open && device)
        device->Apply(line);
    Wake();
}

void ComPort::SetSWFlowOptions(SWFlowOptions options)
{
    d->ChangeSettings([options](PortSettings& s) { s.swFlow = options; });
}

SWFlowOptions ComPort::GetSWFlowOptions() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->settings.swFlow;
}

void ComPort::SetHWFlowOptions(unsigned options)
{
    HWFlowOptions = options;
    d->ChangeSettings([options](PortSettings& s) { s.hwFlow = options; });
}

bool ComPort::SetOpen(bool open)
{
    if (!open) {
        if (d->OnDispatchThread()) {
            // Called from a step: the thread cannot wait for itself, so it stops after this
            // step and the owner thread finishes the close.
            d->open = false;
            d->stopRequested = true;
            const uint64_t generation = d->generation;
            QMetaObject::invokeMethod(
                this, [impl = d.get(), generation] { if (impl->generation == generation) impl->CloseNow(); },
                Qt::QueuedConnection);
            return true;
        }
        d->CloseNow();
        return true;
    }
    if (d->open)
        return true;
    d->CloseNow();   // a close that a step or a vanished line left to this thread

    d->lastError = PortOpenError::None;
    d->errorText.clear();
    d->holder.reset();
    QString path = DeviceOverride;
    if (path.isEmpty()) {
        // Only COM 1 to COM 9 name a device; any other number is no port, never a stand-in.
        if (ComNumber < kFirstComNumber || ComNumber > kLastComNumber) {
            d->devicePath.clear();
            d->lastError = PortOpenError::NoSuchDevice;
            d->errorText = QStringLiteral("COM %1 is not one of COM %2 to COM %3")
                               .arg(ComNumber).arg(kFirstComNumber).arg(kLastComNumber);
            return false;
        }
        path = PortDevice(PortMapPath, ComNumber);
    }
    d->devicePath = path;
    const QString refused = RefusedLineSetting(Baud, DataBits, StopBits, Parity);
    if (!refused.isEmpty()) {
        d->lastError = PortOpenError::Other;
        d->errorText = refused;
        return false;
    }

    const QString key = DeviceKey(path);
    {
        std::lock_guard<std::mutex> lock(openDevicesMutex);
        if (!OpenDevices().insert(key).second) {
            d->lastError = PortOpenError::AlreadyOpen;
            d->errorText = QStringLiteral("already open in this program");
            return false;
        }
    }
    d->registeredPath = key;

    if (!d->Start(path, ComposePortSettings(*this, GetSWFlowOptions()))) {
        std::lock_guard<std::mutex> lock(openDevicesMutex);
        OpenDevices().erase(key);
        d->registeredPath.clear();
        return false;
    }
    d->Notify(PortNotification::Opened);
    return true;
}

bool ComPort::Open() const { return d->open; }
PortOpenError ComPort::LastOpenError() const { return d->lastError; }
QString ComPort::OpenErrorText() const { return d->errorText; }
std::optional<PortHolder> ComPort::OpenHolder() const { return d->holder; }
QString ComPort::DevicePath() const { return d->devicePath; }

void ComPort::SetDeviceForTesting(std::unique_ptr<SerialDevice> device)
{
    if (d->device == d->testDevice.get() && d->device)
        d->CloseNow();
    d->testDevice = std::move(device);
}

bool ComPort::PutChar(char c) { return PutBlock(&c, 1); }

bool ComPort::PutString(const QByteArray& text) { return PutBlock(text.constData(), int(text.size())); }

bool ComPort::PutBlock(const char* data, int length)
{
    if (!d->open || length < 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (length > d->out.Free())
            return false;
        d->out.Push(data, length);
    }
    d->Wake();
    return true;
}

bool ComPort::GetChar(char& c)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->in.Pop(c))
            return false;
        wake = d->readingStopped || (d->resumeCheck && d->in.Size() <= d->settings.bufferResume);
    }
    if (wake)
        d->Wake();
    return true;
}

bool ComPort::CharReady() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return !d->in.Empty();
}

bool ComPort::PeekChar(int offset, char& c) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (offset < 0 || offset >= d->in.Size())
        return false;
    c = d->in.At(offset);
    return true;
}

void ComPort::WatchReceived(ReceiveWatch watch)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->receiveWatch = d->open ? std::move(watch) : nullptr;
    if (!d->receiveWatch)
        return;
    for (int offset = 0; offset < d->in.Size(); ++offset) {
        const char c = d->in.At(offset);
        d->receiveWatch(&c, 1);
    }
}

void ComPort::SetDropInput(bool drop)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->open)
            return;
        d->dropInput = drop;
        if (!drop)
            return;
        d->in.Clear();
    }
    // Reading may have stopped at a full buffer.
    d->Wake();
}

int ComPort::InBuffUsed() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->in.Size();
}

int ComPort::InBuffFree() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->open ? d->in.Free() : InSize;
}

int ComPort::OutBuffUsed() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->out.Size();
}

bool ComPort::WaitOutBuffEmpty(std::chrono::microseconds maxWait) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    return d->outEmptied.wait_for(lock, maxWait, [this] { return d->out.Empty() || !d->open; });
}

int ComPort::OutBuffFree() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->open ? d->out.Free() : OutSize;
}

void ComPort::FlushInBuffer()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->in.Clear();
        if (!d->readingStopped && !d->resumeCheck)
            return;
    }
    d->Wake();
}

void ComPort::FlushOutBuffer()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->out.Clear();
        ++d->outFlushes;
        d->discardOutput = true;
        d->outEmptied.notify_all();
    }
    d->Wake();
}

TriggerHandle ComPort::AddDataTrigger(const QByteArray& text, bool ignoreCase)
{
    if (!d->open || text.isEmpty())
        return 0;
    std::lock_guard<std::mutex> lock(d->mutex);
    DataTrigger t{NextTriggerHandle(), text.left(kMaxDataTrigger), ignoreCase, d->streamPos};
    if (ignoreCase)
        t.text = t.text.toUpper();
    d->dataTriggers.push_back(t);
    return t.handle;
}

TriggerHandle ComPort::AddTimerTrigger()
{
    if (!d->open)
        return 0;
    std::lock_guard<std::mutex> lock(d->mutex);
    TimerTrigger t;
    t.handle = NextTriggerHandle();
    d->timerTriggers.push_back(t);
    return t.handle;
}

void ComPort::SetTimerTrigger(TriggerHandle handle, int ticks, bool activate)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (auto& t : d->timerTriggers) {
            if (t.handle != handle)
                continue;
            t.active = activate;
            t.ticksLeft = activate ? std::max(ticks, 0) : 0;
            wake = activate && ticks <= 0;
        }
    }
    if (wake)
        d->Wake();
}

int ComPort::TimerTicksLeft(TriggerHandle handle) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (const auto& t : d->timerTriggers) {
        if (t.handle == handle)
            return t.active ? t.ticksLeft : 0;
    }
    return 0;
}

TriggerHandle ComPort::AddStatusTrigger(StatusTriggerKind kind)
{
    if (!d->open)
        return 0;
    std::lock_guard<std::mutex> lock(d->mutex);
    StatusTrigger t;
    t.handle = NextTriggerHandle();
    t.kind = kind;
    d->statusTriggers.push_back(t);
    return t.handle;
}

void ComPort::SetStatusTrigger(TriggerHandle handle, int value, bool activate)
{
    // Only a modem-line trigger needs the lines as they are now; the buffer triggers are armed
    // for every block a protocol sends, and on a real port the lines cost a driver call.
    bool watchesLines = false;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (const auto& t : d->statusTriggers)
            watchesLines = watchesLines || (t.handle == handle && t.kind == StatusTriggerKind::ModemChange);
    }
    const unsigned lines = watchesLines && d->open && d->device ? d->device->ModemStatus() : 0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        for (auto& t : d->statusTriggers) {
            if (t.handle != handle)
                continue;
            t.active = activate;
            t.value = value;
            t.linesWhenArmed = lines;
        }
    }
    d->Wake();
}

bool ComPort::RemoveTrigger(TriggerHandle handle)
{
    if (handle == 0)
        return false;
    std::lock_guard<std::mutex> lock(d->mutex);
    auto drop = [handle](auto& list) {
        const auto before = list.size();
        list.erase(std::remove_if(list.begin(), list.end(), [handle](const auto& t) { return t.handle == handle; }),
                   list.end());
        return list.size() != before;
    };
    return drop(d->dataTriggers) || drop(d->timerTriggers) || drop(d->statusTriggers);
}

void ComPort::SetRTS(bool on)
{
    d->rts = on;
    if (d->open && d->device)
        d->device->SetRTS(on);
}

bool ComPort::RTS() const { return d->rts; }

void ComPort::SetDTR(bool on)
{
    d->dtr = on;
    if (d->open && d->device)
        d->device->SetDTR(on);
}

bool ComPort::CTS() const { return d->open && d->device && (d->device->ModemStatus() & ModemLine::CTS); }
bool ComPort::DSR() const { return d->open && d->device && (d->device->ModemStatus() & ModemLine::DSR); }
bool ComPort::DCD() const { return d->open && d->device && (d->device->ModemStatus() & ModemLine::DCD); }
bool ComPort::ModemLinesKnown() const { return d->open && d->device && d->device->ReportsModemLines(); }

FlowState ComPort::GetFlowState() const
{
    // A serial server that does Xon/Xoff itself keeps the machine's Xoff; that its buffer does
    // not drain is all the port sees of it.
    const bool farEndHolds = d->open && d->device && d->device->FarEndHoldsOutput();
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->outHeldByXoff || farEndHolds)
        return d->sentXoff ? FlowState::fcXBothHold : FlowState::fcXOutHold;
    if (d->ctsHold)
        return FlowState::fcCtsHold;
    if (d->dsrHold)
        return FlowState::fcDsrHold;
    if (d->sentXoff)
        return FlowState::fcXInHold;
    if (d->settings.swFlow != SWFlowOptions::swfNone || d->settings.hwFlow != 0)
        return FlowState::fcOn;
    return FlowState::fcOff;
}

uint16_t ComPort::LineError() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const uint16_t errors = d->lineErrors;
    d->lineErrors = 0;
    return errors;
}

std::optional<LineErrorCounts> ComPort::LineErrorsSinceOpen() const
{
    if (!Open() || !d->driverCounts)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->countsNow - d->countsAtOpen;
}

LineErrorCounts operator-(const LineErrorCounts& later, const LineErrorCounts& earlier)
{
    // Counts only grow while the device is open; a driver that reset them gives 0, not a wrap.
    const auto less = [](uint64_t a, uint64_t b) { return a >= b ? a - b : 0; };
    return {less(later.overrun, earlier.overrun), less(later.parity, earlier.parity),
            less(later.framing, earlier.framing), less(later.breaks, earlier.breaks),
            less(later.bufferOverrun, earlier.bufferOverrun)};
}

uint64_t ComPort::RxCount() const { return d->rxCount; }
uint64_t ComPort::TxCount() const { return d->txCount; }
uint64_t ComPort::DataWritten() const { return d->dataTxCount; }

void ComPort::RegisterStepFunction(StepFunction step)
{
    std::lock_guard<std::mutex> lock(d->stepMutex);
    if (step)
        d->step = std::make_shared<StepFunction>(std::move(step));
    else
        d->step.reset();
}

void ComPort::AddNotifier(void* owner, Notifier notifier)
{
    RemoveNotifier(owner);
    d->notifiers.emplace_back(owner, std::move(notifier));
}

void ComPort::RemoveNotifier(void* owner)
{
    auto& list = d->notifiers;
    list.erase(std::remove_if(list.begin(), list.end(), [owner](const auto& n) { return n.first == owner; }),
               list.end());
}

void ComPort::SetManualTicks(bool manual)
{
    d->manualTicks = manual;
    d->Wake();
}

void ComPort::AdvanceTicks(int n)
{
    if (n <= 0)
        return;
    d->pendingTicks += n;
    d->Wake();
}

} // namespace tessel
