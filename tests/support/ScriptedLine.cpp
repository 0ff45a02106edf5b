#include "tests/support/ScriptedLine.h"

#include <algorithm>
#include <utility>

namespace tessel::test {

ScriptedLine::ScriptedLine() = default;

void ScriptedLine::Send(const QByteArray& bytes)
{
    incoming_ += bytes;
    Settle();
}

QByteArray ScriptedLine::Read(int n)
{
    Settle();
    const QByteArray taken = wire_.left(n);
    wire_.remove(0, taken.size());
    return taken;
}

QByteArray ScriptedLine::ReadAll()
{
    Settle();
    return std::exchange(wire_, QByteArray());
}

void ScriptedLine::AdvanceTicks(int n)
{
    pendingTicks_ += n;
    Settle();
}

void ScriptedLine::Hold(bool held)
{
    held_ = held;
    Settle();
}

void ScriptedLine::SetCarrier(bool on)
{
    carrier_ = on;
    Settle();
}

void ScriptedLine::SetBufferSizes(int inSize, int outSize)
{
    inSize_ = inSize;
    outSize_ = outSize;
}

void ScriptedLine::SetOpen(bool open)
{
    open_ = open;
    if (!open) {
        // Closing drops the buffers and the triggers, as the port does.
        in_.clear();
        out_.clear();
        incoming_.clear();
        triggers_.clear();
        dropInput_ = false;
    }
}

void ScriptedLine::SetDropInput(bool drop)
{
    dropInput_ = drop;
    if (drop)
        in_.clear();
}

void ScriptedLine::Settle()
{
    if (settling_)
        return;   // called from inside a step (an event handler acting as the machine): the loop below goes on
    settling_ = true;
    // One pass of the port's loop at a time, until a pass finds nothing due.
    for (;;) {
        std::vector<std::pair<unsigned, TriggerHandle>> events;

        // Input, as far as the buffer has room; dropped when the engine asked for it.
        if (open_ && dropInput_)
            incoming_.clear();
        const qsizetype room = std::max<qsizetype>(0, inSize_ - in_.size());
        if (open_ && !incoming_.isEmpty() && room > 0) {
            in_ += incoming_.left(room);
            incoming_.remove(0, std::min(room, incoming_.size()));
            events.emplace_back(PortMessage::TriggerAvail, 0);
        }

        // Timers.
        const int ticks = std::exchange(pendingTicks_, 0);
        for (Trigger& t : triggers_) {
            if (!t.timer || !t.active)
                continue;
            t.value -= ticks;
            if (t.value <= 0) {
                t.active = false;
                t.value = 0;
                events.emplace_back(PortMessage::TriggerTimer, t.handle);
            }
        }

        // Output reaches the machine unless it holds the line.
        if (open_ && !held_) {
            wire_ += out_;
            out_.clear();
        }

        // Status triggers.
        for (Trigger& t : triggers_) {
            if (t.timer || !t.active)
                continue;
            bool fire = false;
            switch (t.kind) {
            case StatusTriggerKind::OutBuffFree:
                fire = OutBuffFree() >= t.value;
                break;
            case StatusTriggerKind::OutBuffUsed:
                fire = OutBuffUsed() <= t.value;
                break;
            case StatusTriggerKind::OutputSent:
                // What left the buffer is on the machine's end of the line at once.
                fire = out_.isEmpty();
                break;
            case StatusTriggerKind::ModemChange: {
                const bool watchesCarrier = t.value == 0 || (unsigned(t.value) & ModemLine::DCD) != 0;
                fire = watchesCarrier && carrier_ != t.carrierWhenArmed;
                break;
            }
            }
            if (fire) {
                t.active = false;
                events.emplace_back(PortMessage::TriggerStatus, t.handle);
            }
        }

        if (events.empty())
            break;
        for (const auto& [message, handle] : events) {
            // A copy: the step may unregister itself.
            const StepFunction step = step_;
            if (step)
                step(message, handle);
        }
    }
    settling_ = false;
}

bool ScriptedLine::PutChar(char c) { return PutBlock(&c, 1); }

bool ScriptedLine::PutBlock(const char* data, int length)
{
    if (!open_ || length < 0 || length > OutBuffFree())
        return false;
    out_.append(data, length);
    return true;
}

bool ScriptedLine::GetChar(char& c)
{
    if (in_.isEmpty())
        return false;
    c = in_.front();
    in_.remove(0, 1);
    return true;
}

ScriptedLine::Trigger* ScriptedLine::Find(TriggerHandle handle)
{
    for (Trigger& t : triggers_) {
        if (t.handle == handle)
            return &t;
    }
    return nullptr;
}

TriggerHandle ScriptedLine::Add(bool timer, StatusTriggerKind kind)
{
    if (!open_)
        return 0;
    Trigger t;
    t.handle = nextHandle_++;
    t.timer = timer;
    t.kind = kind;
    triggers_.push_back(t);
    return t.handle;
}

TriggerHandle ScriptedLine::AddTimerTrigger() { return Add(true, StatusTriggerKind::OutBuffFree); }
TriggerHandle ScriptedLine::AddStatusTrigger(StatusTriggerKind kind) { return Add(false, kind); }

void ScriptedLine::ArmTimer(TriggerHandle handle, int ticks)
{
    if (Trigger* t = Find(handle); t && t->timer) {
        t->active = true;
        t->value = std::max(ticks, 0);
    }
}

int ScriptedLine::TimerTicksLeft(TriggerHandle handle) const
{
    for (const Trigger& t : triggers_) {
        if (t.handle == handle && t.timer)
            return t.active ? t.value : 0;
    }
    return 0;
}

void ScriptedLine::ArmStatusTrigger(TriggerHandle handle, int value)
{
    if (Trigger* t = Find(handle); t && !t->timer) {
        t->active = true;
        t->value = value;
        t->carrierWhenArmed = carrier_;
    }
}

void ScriptedLine::RemoveTrigger(TriggerHandle handle)
{
    triggers_.erase(std::remove_if(triggers_.begin(), triggers_.end(),
                                   [handle](const Trigger& t) { return t.handle == handle; }),
                    triggers_.end());
}

} // namespace tessel::test
