// The dispatch thread: owns the device while the port is open.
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

// What one pass of the loop found, delivered after the lock is released.
struct PassResult {
    std::vector<PortEvent> events;
    std::vector<TriggerHandle> dataFired;
    bool gotData = false;
    uint16_t newErrors = 0;
};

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

void ComPort::Impl::Run()
{
    // Sleeps end when asked, not up to 50 us later: at high speeds that is several characters.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    ::pthread_setname_np(::pthread_self(), "tessel-port");
    AskForShortSlices();

    const PortClock::time_point start = PortClock::now();
    const auto tick = milliseconds(kTickMs);
    int64_t lastTick = 0;
    PortClock::time_point lastModemPoll = start;
    unsigned lines = device->ModemStatus();
    LineErrorCounts counts = countsAtOpen;
    PortClock::time_point lineBusyUntil = start;
    bool readable = true;
    char buffer[kReadChunk];
    PassResult pass;

    while (!stopRequested) {
        PortClock::time_point now = PortClock::now();
        pass.events.clear();
        pass.dataFired.clear();
        pass.gotData = false;
        pass.newErrors = 0;
        bool vanished = false;
        bool writeBlocked = false;

        // Ticks of the clock (or of the test's hand).
        int ticks = pendingTicks.exchange(0);
        const int64_t nowTick = (now - start) / tick;
        if (!manualTicks)
            ticks += int(nowTick - lastTick);
        const bool newTick = nowTick != lastTick;
        lastTick = nowTick;

        if (now - lastModemPoll >= milliseconds(kModemPollMs)) {
            lines = device->ModemStatus();
            lastModemPoll = now;
        }

        LineErrorCounts fresh;
        if (driverCounts && newTick && device->ReadLineErrors(fresh)) {
            if (fresh.overrun != counts.overrun) pass.newErrors |= LineErrorBit::Overrun;
            if (fresh.parity != counts.parity) pass.newErrors |= LineErrorBit::Parity;
            if (fresh.framing != counts.framing) pass.newErrors |= LineErrorBit::Framing;
            if (fresh.breaks != counts.breaks) pass.newErrors |= LineErrorBit::Break;
            if (fresh.bufferOverrun != counts.bufferOverrun) pass.newErrors |= LineErrorBit::BufferOverflow;
            counts = fresh;
        }

        std::unique_lock<std::mutex> lock(mutex);
        const unsigned hw = hwFlow;

        // Input: read only while there is room, so a full buffer holds the line back.
        if (readable && in.Free() > 0) {
            const int n = device->Read(buffer, std::min(in.Free(), kReadChunk));
            if (n < 0) {
                vanished = true;
            } else if (n > 0) {
                rxCount += uint64_t(n);
                const bool honour = HonoursXoff();
                for (int i = 0; i < n; ++i) {
                    const char b = buffer[i];
                    if (honour && (b == kXoff || b == kXon)) {
                        outHeldByXoff = b == kXoff;
                        continue;
                    }
                    in.Push(&b, 1);
                    ++streamPos;
                    pass.gotData = true;
                    history.append(b);
                    if (history.size() > 2 * kMaxDataTrigger)
                        history.remove(0, history.size() - kMaxDataTrigger);
                    for (const auto& t : dataTriggers) {
                        if (streamPos - t.addedAt >= uint64_t(t.text.size()) && TailMatches(history, t)) {
                            pass.events.push_back({PortMessage::TriggerData, t.handle});
                            pass.dataFired.push_back(t.handle);
                        }
                    }
                }
            }
        }
        if (pass.gotData)
            pass.events.push_back({PortMessage::TriggerAvail, 0});

        // Receive flow: ask the machine to pause at BufferFull, to go on at BufferResume.
        const int used = in.Size();
        if (used >= bufferFull) {
            if (SendsXoff() && !sentXoff) {
                flowBytes.append(kXoff);
                sentXoff = true;
            }
            if ((hw & HWFlowOption::hwfUseRTS) && !rtsDropped) {
                device->SetRTS(false);
                rtsDropped = true;
            }
            if ((hw & HWFlowOption::hwfUseDTR) && !dtrDropped) {
                device->SetDTR(false);
                dtrDropped = true;
            }
        } else if (used <= bufferResume) {
            if (sentXoff) {
                flowBytes.append(kXon);
                sentXoff = false;
            }
            if (rtsDropped) {
                device->SetRTS(rts);
                rtsDropped = false;
            }
            if (dtrDropped) {
                device->SetDTR(dtr);
                dtrDropped = false;
            }
        }
        readingStopped = in.Free() == 0;
        resumeCheck = sentXoff || rtsDropped || dtrDropped;

        // Modem lines.
        ctsHold = (hw & HWFlowOption::hwfRequireCTS) && !(lines & ModemLine::CTS);
        dsrHold = (hw & HWFlowOption::hwfRequireDSR) && !(lines & ModemLine::DSR);

        // Timer triggers.
        for (auto& t : timerTriggers) {
            if (!t.active)
                continue;
            if (ticks > 0)
                t.ticksLeft -= ticks;
            if (t.ticksLeft <= 0) {
                t.active = false;
                t.ticksLeft = 0;
                pass.events.push_back({PortMessage::TriggerTimer, t.handle});
            }
        }

        // Output.
        if (discardOutput) {
            device->DiscardOutput();
            discardOutput = false;
        }
        if (!flowBytes.isEmpty()) {
            // Xon and Xoff go ahead of the data and are never held.
            const int n = device->Write(flowBytes.constData(), int(flowBytes.size()));
            if (n < 0) {
                vanished = true;
            } else if (n > 0) {
                flowBytes.remove(0, n);
                txCount += uint64_t(n);
                lineBusyUntil = std::max(lineBusyUntil, now) + nanoseconds(charNs * n);
            }
        }
        const bool held = (outHeldByXoff && HonoursXoff()) || ctsHold || dsrHold;
        const Lead& pace = HonoursXoff() ? xoffLead : lead;
        const int leadLow = pace.low;
        const int leadHigh = pace.high;
        if (!held && !out.Empty() && !vanished) {
            const int64_t aheadNs = std::max<int64_t>(0, duration_cast<nanoseconds>(lineBusyUntil - now).count());
            const int ahead = std::max(int((aheadNs + charNs - 1) / charNs), device->PendingOutput());
            if (ahead <= leadLow) {
                int run = 0;
                const char* front = out.FrontRun(run);
                const int n = device->Write(front, std::min(run, leadHigh - ahead));
                if (n < 0) {
                    vanished = true;
                } else {
                    writeBlocked = n == 0;
                    out.Drop(n);
                    txCount += uint64_t(n);
                    lineBusyUntil = std::max(lineBusyUntil, now) + nanoseconds(charNs * n);
                }
            }
        }

        // Status triggers: one-shot, re-armed by SetStatusTrigger.
        bool watchModem = false;
        for (auto& t : statusTriggers) {
            if (!t.active)
                continue;
            bool fire = false;
            switch (t.kind) {
            case StatusTriggerKind::OutBuffFree:
                fire = out.Free() >= t.value;
                break;
            case StatusTriggerKind::OutBuffUsed:
                fire = out.Size() <= t.value;
                break;
            case StatusTriggerKind::ModemChange: {
                const unsigned mask = t.value != 0 ? unsigned(t.value) : (ModemLine::CTS | ModemLine::DSR | ModemLine::RI | ModemLine::DCD);
                fire = ((lines ^ t.linesWhenArmed) & mask) != 0;
                watchModem = true;
                break;
            }
            }
            if (fire) {
                t.active = false;
                pass.events.push_back({PortMessage::TriggerStatus, t.handle});
            }
        }

        if (pass.newErrors) {
            lineErrors |= pass.newErrors;
            pass.events.push_back({PortMessage::TriggerLineError, 0});
        }

        // How long to sleep: until the next tick, the next refill of the line, or a modem poll.
        int64_t timeoutNs = duration_cast<nanoseconds>(start + tick * (lastTick + 1) - now).count();
        if (watchModem || (hw & (HWFlowOption::hwfRequireCTS | HWFlowOption::hwfRequireDSR)))
            timeoutNs = std::min<int64_t>(timeoutNs, int64_t(kModemPollMs) * 1000000);
        if (!flowBytes.isEmpty())
            timeoutNs = std::min<int64_t>(timeoutNs, charNs);
        if (!out.Empty() && !held) {
            const int64_t refill =
                duration_cast<nanoseconds>(lineBusyUntil - now).count() - int64_t(leadLow) * charNs;
            timeoutNs = std::min(timeoutNs, writeBlocked ? charNs : std::max<int64_t>(0, refill));
        }
        const bool wantRead = in.Free() > 0;
        lock.unlock();

        // Events: the engines first, on this thread, one call at a time; then the windows.
        for (const PortEvent& e : pass.events) {
            std::shared_ptr<StepFunction> fn;
            {
                std::lock_guard<std::mutex> stepLock(stepMutex);
                fn = step;
            }
            if (fn && *fn)
                (*fn)(e.message, e.handle);
        }
        for (TriggerHandle h : pass.dataFired)
            QMetaObject::invokeMethod(q, [port = q, h] { emit port->OnTriggerData(h); }, Qt::QueuedConnection);
        if (pass.gotData && !availPosted.exchange(true)) {
            QMetaObject::invokeMethod(
                q,
                [impl = this] {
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
        if (!pass.events.empty())
            timeoutNs = 0;   // a step may have queued output or armed a trigger

        if (!vanished && !stopRequested) {
            const unsigned result = device->Wait(wakeFd, wantRead, timeoutNs);
            vanished = (result & SerialDevice::Hangup) != 0;
            readable = (result & SerialDevice::Readable) != 0;
        }
        if (vanished) {
            // An unplugged adapter or a machine gone: close through the owner thread, which
            // tells the notifiers; this thread stops here and never spins on a dead line.
            lineVanished = true;
            const uint64_t gen = generation;
            QMetaObject::invokeMethod(
                q, [impl = this, gen] { if (impl->generation == gen) impl->CloseNow(); }, Qt::QueuedConnection);
            break;
        }
    }
}

} // namespace tessel
