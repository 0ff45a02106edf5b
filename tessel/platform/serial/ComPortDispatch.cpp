// The dispatch thread: owns the device while the port is open.
//
// One pass of the loop, in this order:
//   sense         ticks of the clock, modem lines, the driver's line-error counts   device
//   read          what the line brought, as much as the input buffer has room for   device
//   take in       received Xon/Xoff out of the stream, bytes into the input buffer,
//                 data triggers                                                      lock
//   receive flow  hold the machine back at BufferFull, let it go on at BufferResume  lock
//   timers        timer triggers count the ticks                                     lock
//   plan output   what may go to the driver now: nothing while the line is held      lock
//   write         RTS/DTR of the receive flow, discard, Xon/Xoff, then data          device
//   driver queue  what the driver still holds, while anyone waits for the line to
//                 fall idle (an OutputSent trigger, a closing port)                  device
//   settle        drop what the driver took, status triggers, line errors and the
//                 next wake-up                                                       lock
//   deliver       events to the step function, then to the windows
//   sleep         until the line has input, a member call wakes us, or it is time    device
//
// A closing port keeps the loop going until what was queued has left the line (or the line is
// held, or the closing's time is up); then the thread ends itself.
//
// The device is never called with the mutex held, so a window's call on the port waits at
// most for a few buffer operations, never behind the driver's system calls.
//
// The order keeps Xon/Xoff exact: what a pass reads is taken in (and a received Xoff holds
// the output) before the same pass plans its output, and only this thread writes to the
// device, so nothing is handed to the driver after an Xoff has been read. What a pass hands
// over is bounded by the lead of the pace, so an Xoff finds at most that in flight.
#include "tessel/platform/serial/ComPortImpl.h"

#include <QMetaObject>
#include <algorithm>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessel {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr int kReadChunk = 4096;

char Fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool TailMatches(const QByteArray& history, const DataTrigger& t)
{
    const qsizetype n = t.text.size();
    if (history.size() < n)
        return false;
    const char* tail = history.constData() + history.size() - n;
    for (qsizetype i = n - 1; i >= 0; --i) {
        const char c = t.ignoreCase ? Fold(tail[i]) : tail[i];
        if (c != t.text[i])
            return false;
    }
    return true;
}

// The line needs this thread for a few microseconds every few hundred: ask the scheduler
// for short slices, so that a wake-up is served before a busy neighbour's long slice ends.
// Kernels without custom slices refuse; the thread then runs as any other.
void AskForShortSlices()
{
    struct SchedAttr {
        uint32_t size;
        uint32_t policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime;
        uint64_t deadline;
        uint64_t period;
    } attr{};
    attr.size = sizeof attr;
    attr.policy = 0;             // SCHED_OTHER
    attr.runtime = 100000;       // 100 us slices
    ::syscall(SYS_sched_setattr, 0, &attr, 0u);
}

} // namespace

// The thread's own state, kept from pass to pass; only this thread touches it.
struct ComPort::Impl::DispatchLoop {
    // A modem line the receive flow changes after the lock is released.
    enum class LineChange { Keep, Drop, Restore };

    // What one pass found and decided. Decisions taken under the lock are carried out by the
    // device calls after it; the outcome is settled under the lock again.
    struct Pass {
        PortClock::time_point now;
        int ticks = 0;
        bool newTick = false;
        int got = 0;                        // bytes read into the loop's buffer
        uint16_t newErrors = 0;
        bool vanished = false;

        // Plan (taken under the lock).
        unsigned hwFlow = 0;
        LineChange rts = LineChange::Keep;
        LineChange dtr = LineChange::Keep;
        bool discard = false;
        QByteArray flow;                    // Xon/Xoff to send, ahead of the data
        std::vector<char> data;             // the front of the output buffer that may go now
        uint64_t flushesAtPlan = 0;
        bool held = false;
        OutputLead lead;

        // Outcome of the writes.
        int flowWritten = 0;
        int dataWritten = 0;
        bool writeBlocked = false;
        int driverAhead = 0;                // what the driver held when it was asked for a refill
        bool driverSensed = false;          // the driver's queue is read only while someone
        int driverPending = 0;              // waits for the line to fall idle

        // Waiting for the line to fall idle, and the closing port's drain.
        bool watchSent = false;
        bool drained = false;

        // For the delivery and the sleep.
        std::vector<PortEvent> events;
        std::vector<TriggerHandle> dataFired;
        bool gotData = false;
        bool watchModem = false;
        int64_t timeoutNs = 0;
        bool wantRead = true;

        void Begin(PortClock::time_point at)
        {
            now = at;
            ticks = 0;
            newTick = false;
            got = 0;
            newErrors = 0;
            vanished = false;
            rts = dtr = LineChange::Keep;
            discard = false;
            flow.clear();
            data.clear();
            held = false;
            flowWritten = dataWritten = 0;
            writeBlocked = false;
            driverAhead = 0;
            driverSensed = false;
            driverPending = 0;
            watchSent = false;
            drained = false;
            events.clear();
            dataFired.clear();
            gotData = false;
            watchModem = false;
        }
    };

    explicit DispatchLoop(Impl& port)
        : d(port), start(PortClock::now()), lastModemPoll(start), lines(port.device->ModemStatus()),
          counts(port.countsAtOpen), lineBusyUntil(start)
    {
    }

    void Run();

    void Sense(Pass& pass);
    void ReadDevice(Pass& pass);
    void TakeIn(Pass& pass);            // (m)
    void ReceiveFlow(Pass& pass);       // (m)
    void CountTimers(Pass& pass);       // (m)
    void PlanOutput(Pass& pass);        // (m)
    void WriteDevice(Pass& pass);
    void SenseDriverQueue(Pass& pass);
    void Settle(Pass& pass);            // (m)
    bool LineIdle(const Pass& pass) const;   // (m)
    void CheckStatusTriggers(Pass& pass);   // (m)
    int64_t NextWakeUp(const Pass& pass) const;   // (m)
    void Deliver(const Pass& pass);
    void Sleep(Pass& pass);
    void HandOverVanishedLine();

    Impl& d;
    const PortClock::time_point start;
    int64_t lastTick = 0;
    PortClock::time_point lastModemPoll;
    unsigned lines;
    LineErrorCounts counts;
    PortClock::time_point lineBusyUntil;   // when the line will have sent all we handed over
    bool readable = true;
    bool watchingSent = false;             // the last pass left someone waiting for the line to idle
    char buffer[kReadChunk];
};

void ComPort::Impl::Run()
{
    // Sleeps end when asked, not up to 50 us later: at high speeds that is several characters.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    ::pthread_setname_np(::pthread_self(), "tessel-port");
    AskForShortSlices();
    DispatchLoop(*this).Run();
}

void ComPort::Impl::DispatchLoop::Run()
{
    Pass pass;
    while (!d.stopRequested) {
        pass.Begin(PortClock::now());
        Sense(pass);
        ReadDevice(pass);
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            TakeIn(pass);
            ReceiveFlow(pass);
            CountTimers(pass);
            PlanOutput(pass);
        }
        WriteDevice(pass);
        SenseDriverQueue(pass);
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            Settle(pass);
        }
        Deliver(pass);
        if (pass.drained)
            return;
        Sleep(pass);
        if (pass.vanished) {
            HandOverVanishedLine();
            return;
        }
    }
}

// Ticks of the clock (or of the test's hand), the modem lines while they matter, and the
// driver's error counts once a tick.
void ComPort::Impl::DispatchLoop::Sense(Pass& pass)
{
    const auto tick = milliseconds(kTickMs);
    pass.ticks = d.pendingTicks.exchange(0);
    const int64_t nowTick = (pass.now - start) / tick;
    if (!d.manualTicks)
        pass.ticks += int(nowTick - lastTick);
    pass.newTick = nowTick != lastTick;
    lastTick = nowTick;

    if (pass.now - lastModemPoll >= milliseconds(kModemPollMs)) {
        lines = d.device->ModemStatus();
        lastModemPoll = pass.now;
    }

    LineErrorCounts fresh;
    if (d.driverCounts && pass.newTick && d.device->ReadLineErrors(fresh)) {
        if (fresh.overrun != counts.overrun) pass.newErrors |= LineErrorBit::Overrun;
        if (fresh.parity != counts.parity) pass.newErrors |= LineErrorBit::Parity;
        if (fresh.framing != counts.framing) pass.newErrors |= LineErrorBit::Framing;
        if (fresh.breaks != counts.breaks) pass.newErrors |= LineErrorBit::Break;
        if (fresh.bufferOverrun != counts.bufferOverrun) pass.newErrors |= LineErrorBit::BufferOverflow;
        counts = fresh;
    }
}

// Reads only while the input buffer has room, so a full buffer holds the line back. The room
// can only grow until the bytes are taken in (readers take, only this thread puts).
void ComPort::Impl::DispatchLoop::ReadDevice(Pass& pass)
{
    if (!readable)
        return;
    int room = 0;
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        room = d.in.Free();
    }
    if (room <= 0)
        return;
    const int n = d.device->Read(buffer, std::min(room, kReadChunk));
    if (n < 0) {
        pass.vanished = true;
        return;
    }
    pass.got = n;
    d.rxCount += uint64_t(n);
}

// With software flow on, a received Xoff holds our output and Xon releases it; neither is
// data. Every other byte goes to the input buffer, past the data triggers and to the watch.
void ComPort::Impl::DispatchLoop::TakeIn(Pass& pass)
{
    const bool honour = d.settings.HonoursXoff();
    // The watch sees the data in runs between flow bytes, before the lock is let go: nobody
    // can read a byte it has not seen.
    int runStart = 0;
    const auto watchRun = [&](int end) {
        if (d.receiveWatch && end > runStart)
            d.receiveWatch(buffer + runStart, end - runStart);
    };
    for (int i = 0; i < pass.got; ++i) {
        const char b = buffer[i];
        if (honour && (b == kXoff || b == kXon)) {
            d.outHeldByXoff = b == kXoff;
            watchRun(i);
            runStart = i + 1;
            continue;
        }
        if (!d.dropInput) {
            d.in.Push(&b, 1);
            pass.gotData = true;
        }
        ++d.streamPos;
        d.history.append(b);
        if (d.history.size() > 2 * kMaxDataTrigger)
            d.history.remove(0, d.history.size() - kMaxDataTrigger);
        for (const auto& t : d.dataTriggers) {
            if (d.streamPos - t.addedAt >= uint64_t(t.text.size()) && TailMatches(d.history, t)) {
                pass.events.push_back({PortMessage::TriggerData, t.handle});
                pass.dataFired.push_back(t.handle);
            }
        }
    }
    watchRun(pass.got);
    if (pass.gotData)
        pass.events.push_back({PortMessage::TriggerAvail, 0});
}

// Asks the machine to pause at BufferFull and to go on at BufferResume: by Xoff/Xon, by RTS
// or by DTR as the flow options say. The modem lines are changed after the lock.
void ComPort::Impl::DispatchLoop::ReceiveFlow(Pass& pass)
{
    const PortSettings& s = d.settings;
    const int used = d.in.Size();
    if (used >= s.bufferFull) {
        if (s.SendsXoff() && !d.sentXoff) {
            d.flowBytes.append(kXoff);
            d.sentXoff = true;
        }
        if ((s.hwFlow & HWFlowOption::hwfUseRTS) && !d.rtsDropped) {
            pass.rts = LineChange::Drop;
            d.rtsDropped = true;
        }
        if ((s.hwFlow & HWFlowOption::hwfUseDTR) && !d.dtrDropped) {
            pass.dtr = LineChange::Drop;
            d.dtrDropped = true;
        }
    } else if (used <= s.bufferResume) {
        if (d.sentXoff) {
            d.flowBytes.append(kXon);
            d.sentXoff = false;
        }
        if (d.rtsDropped) {
            pass.rts = LineChange::Restore;
            d.rtsDropped = false;
        }
        if (d.dtrDropped) {
            pass.dtr = LineChange::Restore;
            d.dtrDropped = false;
        }
    }
    d.readingStopped = d.in.Free() == 0;
    d.resumeCheck = d.sentXoff || d.rtsDropped || d.dtrDropped;
}

// Timer triggers are one-shot: they fire once their ticks have run out.
void ComPort::Impl::DispatchLoop::CountTimers(Pass& pass)
{
    for (auto& t : d.timerTriggers) {
        if (!t.active)
            continue;
        if (pass.ticks > 0)
            t.ticksLeft -= pass.ticks;
        if (t.ticksLeft <= 0) {
            t.active = false;
            t.ticksLeft = 0;
            pass.events.push_back({PortMessage::TriggerTimer, t.handle});
        }
    }
}

// Takes what may go to the driver in this pass: the Xon/Xoff we owe, and as much of the output
// buffer's front as the lead allows, unless the machine holds the line by Xoff, CTS or DSR.
void ComPort::Impl::DispatchLoop::PlanOutput(Pass& pass)
{
    const PortSettings& s = d.settings;
    pass.hwFlow = s.hwFlow;
    d.ctsHold = (s.hwFlow & HWFlowOption::hwfRequireCTS) && !(lines & ModemLine::CTS);
    d.dsrHold = (s.hwFlow & HWFlowOption::hwfRequireDSR) && !(lines & ModemLine::DSR);
    pass.discard = std::exchange(d.discardOutput, false);
    pass.flow = d.flowBytes;
    pass.held = (d.outHeldByXoff && s.HonoursXoff()) || d.ctsHold || d.dsrHold;
    pass.lead = s.HonoursXoff() ? d.pace.xoffLead : d.pace.lead;
    if (pass.held || d.out.Empty())
        return;
    // A copy, because a FlushOutBuffer while we write may let new bytes take this place.
    int run = 0;
    const char* front = d.out.FrontRun(run);
    pass.data.assign(front, front + std::min(run, pass.lead.high));
    pass.flushesAtPlan = d.outFlushes;
}

void ComPort::Impl::DispatchLoop::WriteDevice(Pass& pass)
{
    SerialDevice& device = *d.device;
    if (pass.rts != LineChange::Keep)
        device.SetRTS(pass.rts == LineChange::Restore && d.rts);
    if (pass.dtr != LineChange::Keep)
        device.SetDTR(pass.dtr == LineChange::Restore && d.dtr);
    if (pass.discard)
        device.DiscardOutput();

    const int64_t charNs = d.pace.charNs;
    if (!pass.flow.isEmpty() && !pass.vanished) {
        // Xon and Xoff go ahead of the data and are never held.
        const int n = device.Write(pass.flow.constData(), int(pass.flow.size()));
        if (n < 0) {
            pass.vanished = true;
        } else if (n > 0) {
            pass.flowWritten = n;
            d.txCount += uint64_t(n);
            lineBusyUntil = std::max(lineBusyUntil, PortClock::now()) + nanoseconds(charNs * n);
        }
    }
    if (pass.data.empty() || pass.vanished)
        return;
    // Refill once no more than the low lead is left on the line, by our clock and the driver's
    // count, and top up to the high lead. The driver is asked only when the clock allows a
    // refill: that call is most of what a pass costs at high speeds.
    const int64_t aheadNs = std::max<int64_t>(0, duration_cast<nanoseconds>(lineBusyUntil - pass.now).count());
    int ahead = int((aheadNs + charNs - 1) / charNs);
    if (ahead > pass.lead.low)
        return;
    ahead = std::max(ahead, device.PendingOutput());
    pass.driverAhead = ahead;
    if (ahead > pass.lead.low)
        return;
    const int n = device.Write(pass.data.data(), std::min(int(pass.data.size()), pass.lead.high - ahead));
    if (n < 0) {
        pass.vanished = true;
        return;
    }
    pass.writeBlocked = n == 0;
    pass.dataWritten = n;
    d.txCount += uint64_t(n);
    d.dataTxCount += uint64_t(n);
    // Counted from when the driver has the characters (not from the pass's start, which a busy
    // computer may have left behind): what waits for the line to fall idle never waits short.
    lineBusyUntil = std::max(lineBusyUntil, PortClock::now()) + nanoseconds(charNs * n);
}

// The driver's own queue matters only to someone waiting for the line to fall idle: a real
// UART may still hold characters our clock says are gone.
void ComPort::Impl::DispatchLoop::SenseDriverQueue(Pass& pass)
{
    if ((watchingSent || d.draining) && !pass.vanished) {
        pass.driverPending = d.device->PendingOutput();
        pass.driverSensed = true;
    }
}

void ComPort::Impl::DispatchLoop::Settle(Pass& pass)
{
    // Only appends reach flowBytes from elsewhere; the output buffer may have been flushed.
    if (pass.flowWritten > 0)
        d.flowBytes.remove(0, pass.flowWritten);
    if (pass.dataWritten > 0 && d.outFlushes == pass.flushesAtPlan) {
        d.out.Drop(pass.dataWritten);
        if (d.out.Empty())
            d.outEmptied.notify_all();
    }
    CheckStatusTriggers(pass);
    if (pass.newErrors) {
        d.countsNow = counts;
        d.lineErrors |= pass.newErrors;
        pass.events.push_back({PortMessage::TriggerLineError, 0});
    }
    if (d.draining) {
        // A held line is not waited for: it would keep the program waiting as long as the
        // machine likes.
        pass.drained = pass.vanished || pass.held || LineIdle(pass) || pass.now >= d.drainDeadline;
        pass.watchSent = true;
    }
    watchingSent = pass.watchSent;
    pass.timeoutNs = NextWakeUp(pass);
    pass.wantRead = d.in.Free() > 0;
}

// Nothing waits to go out, and the line has had the time to send what it was given.
bool ComPort::Impl::DispatchLoop::LineIdle(const Pass& pass) const
{
    return d.out.Empty() && d.flowBytes.isEmpty() && lineBusyUntil <= pass.now && pass.driverSensed
           && pass.driverPending == 0;
}

// Status triggers are one-shot, re-armed by SetStatusTrigger.
void ComPort::Impl::DispatchLoop::CheckStatusTriggers(Pass& pass)
{
    for (auto& t : d.statusTriggers) {
        if (!t.active)
            continue;
        bool fire = false;
        switch (t.kind) {
        case StatusTriggerKind::OutBuffFree:
            fire = d.out.Free() >= t.value;
            break;
        case StatusTriggerKind::OutBuffUsed:
            fire = d.out.Size() <= t.value;
            break;
        case StatusTriggerKind::ModemChange: {
            const unsigned mask = t.value != 0 ? unsigned(t.value) : (ModemLine::CTS | ModemLine::DSR | ModemLine::RI | ModemLine::DCD);
            fire = ((lines ^ t.linesWhenArmed) & mask) != 0;
            pass.watchModem = true;
            break;
        }
        case StatusTriggerKind::OutputSent:
            fire = LineIdle(pass);
            pass.watchSent = pass.watchSent || !fire;
            break;
        }
        if (fire) {
            t.active = false;
            pass.events.push_back({PortMessage::TriggerStatus, t.handle});
        }
    }
}

// How long to sleep: until the next tick, the next refill of the line, or a modem poll.
int64_t ComPort::Impl::DispatchLoop::NextWakeUp(const Pass& pass) const
{
    const int64_t charNs = d.pace.charNs;
    int64_t timeoutNs = duration_cast<nanoseconds>(start + milliseconds(kTickMs) * (lastTick + 1) - pass.now).count();
    if (pass.watchModem || (pass.hwFlow & (HWFlowOption::hwfRequireCTS | HWFlowOption::hwfRequireDSR)))
        timeoutNs = std::min<int64_t>(timeoutNs, int64_t(kModemPollMs) * 1000000);
    if (!d.flowBytes.isEmpty())
        timeoutNs = std::min<int64_t>(timeoutNs, charNs);
    if (!d.out.Empty() && !pass.held) {
        int64_t refill = duration_cast<nanoseconds>(lineBusyUntil - pass.now).count() - int64_t(pass.lead.low) * charNs;
        // A driver that holds more than our clock says (a USB adapter's late transfers) is
        // given the line time it needs to get down to the low lead, not asked again at once.
        refill = std::max(refill, int64_t(pass.driverAhead - pass.lead.low) * charNs);
        timeoutNs = std::min(timeoutNs, pass.writeBlocked ? charNs : std::max<int64_t>(0, refill));
    }
    if (pass.watchSent && d.out.Empty() && d.flowBytes.isEmpty()) {
        // Look again when the line should have sent its last character (at once when the driver
        // has not been asked yet), then every character's time while the driver holds some.
        const int64_t idleIn = duration_cast<nanoseconds>(lineBusyUntil - pass.now).count();
        if (!pass.driverSensed)
            timeoutNs = 0;
        else if (idleIn > 0)
            timeoutNs = std::min(timeoutNs, idleIn);
        else if (pass.driverPending > 0)
            timeoutNs = std::min(timeoutNs, charNs);
    }
    if (d.draining)
        timeoutNs = std::min<int64_t>(timeoutNs, std::max<int64_t>(0, duration_cast<nanoseconds>(d.drainDeadline - pass.now).count()));
    return timeoutNs;
}

// Events go to the engines first, on this thread, one call at a time; then to the windows.
void ComPort::Impl::DispatchLoop::Deliver(const Pass& pass)
{
    // The protocol engines' step takes the protocol record's lock, and this thread simply
    // blocks until it has it. That is safe because this thread holds nothing of the port while
    // it waits: the owner thread may hold the record lock while it calls the port (queues a
    // block, arms a timer, cancels), and none of those calls waits for anything this thread
    // holds at that moment. The owner thread, for its part, never waits blindly for the record
    // lock: while a step holds it, it keeps delivering the events the step waits for (errors
    // and questions, each waited for at most a second), so neither thread ever waits for one
    // that is waiting for it. Closing tells the notifiers first (a running transfer is
    // cancelled under that lock and the lock released) and only then stops and joins this
    // thread, so the join never waits for a step that wants a lock the joining thread holds.
    for (const PortEvent& e : pass.events) {
        std::shared_ptr<StepFunction> fn;
        {
            std::lock_guard<std::mutex> stepLock(d.stepMutex);
            fn = d.step;
        }
        if (fn && *fn)
            (*fn)(e.message, e.handle);
    }
    ComPort* q = d.q;
    for (TriggerHandle h : pass.dataFired)
        QMetaObject::invokeMethod(q, [port = q, h] { emit port->OnTriggerData(h); }, Qt::QueuedConnection);
    if (pass.gotData && !d.availPosted.exchange(true)) {
        QMetaObject::invokeMethod(
            q,
            [impl = &d] {
                impl->availPosted = false;
                const int count = impl->q->InBuffUsed();
                if (count > 0)
                    emit impl->q->OnTriggerAvail(count);
            },
            Qt::QueuedConnection);
    }
    if (pass.newErrors) {
        const uint16_t errors = pass.newErrors;
        QMetaObject::invokeMethod(q, [port = q, errors] { emit port->OnTriggerLineError(errors); },
                                  Qt::QueuedConnection);
    }
}

void ComPort::Impl::DispatchLoop::Sleep(Pass& pass)
{
    if (pass.vanished || d.stopRequested)
        return;
    // A step may have queued output or armed a trigger: look again at once.
    const int64_t timeoutNs = pass.events.empty() ? pass.timeoutNs : 0;
    const unsigned result = d.device->Wait(d.wakeFd, pass.wantRead, timeoutNs);
    pass.vanished = (result & SerialDevice::Hangup) != 0;
    readable = (result & SerialDevice::Readable) != 0;
}

// An unplugged adapter or a machine gone: close through the owner thread, which tells the
// notifiers; this thread stops here and never spins on a dead line.
void ComPort::Impl::DispatchLoop::HandOverVanishedLine()
{
    d.lineVanished = true;
    const uint64_t gen = d.generation;
    QMetaObject::invokeMethod(
        d.q, [impl = &d, gen] { if (impl->generation == gen) impl->CloseNow(); }, Qt::QueuedConnection);
}

} // namespace tessel
