#pragma once
// The operations of a serial line that the protocol engines and their frame use, and nothing
// more. The component hands in its port through ComPortEngineLine; tests hand in a scripted
// line of their own.
//
// A line calls the registered step function for its events, one call at a time and never from
// inside one of its own members: data available (handle 0), a timer trigger that ran out or a
// status trigger whose condition holds (the trigger's handle). Timer and status triggers are
// one-shot: they fire once per arming.

#include "tessel/platform/serial/PortEvents.h"

#include <functional>

namespace tessel {

class EngineLine {
public:
    using StepFunction = std::function<void(unsigned message, TriggerHandle handle)>;

    virtual ~EngineLine() = default;

    virtual bool IsOpen() const = 0;
    // Buffer sizes the line was set up with (an engine needs room for a whole block).
    virtual int InSize() const = 0;
    virtual int OutSize() const = 0;
    // Characters a second the line carries.
    virtual int CharsPerSecond() const = 0;

    // Output. Queueing fails, and queues nothing, when the line is closed or the bytes do not
    // fit in the free room.
    virtual bool PutChar(char c) = 0;
    virtual bool PutBlock(const char* data, int length) = 0;
    virtual int OutBuffUsed() const = 0;
    virtual int OutBuffFree() const = 0;
    virtual void FlushOutBuffer() = 0;

    // Input.
    virtual bool GetChar(char& c) = 0;   // false: nothing waits
    virtual bool CharReady() const = 0;
    virtual void FlushInBuffer() = 0;
    // An engine that reads nothing (the ASCII transmit) has what arrives dropped, so the input
    // never fills and the line's flow control keeps working; off again for one that reads.
    virtual void SetDropInput(bool drop) = 0;

    // Triggers; adding one on a closed line gives 0.
    virtual TriggerHandle AddTimerTrigger() = 0;
    virtual void ArmTimer(TriggerHandle handle, int ticks) = 0;    // 55-ms ticks
    virtual int TimerTicksLeft(TriggerHandle handle) const = 0;    // 0 when not armed
    virtual TriggerHandle AddStatusTrigger(StatusTriggerKind kind) = 0;
    // A level in bytes (OutBuffFree: at least that much room; OutBuffUsed: at most that much
    // waiting), or the ModemLine bits whose change fires a ModemChange trigger. OutputSent fires
    // once the line has sent everything queued.
    virtual void ArmStatusTrigger(TriggerHandle handle, int value) = 0;
    virtual void RemoveTrigger(TriggerHandle handle) = 0;

    // Carrier detect.
    virtual bool DCD() const = 0;

    // An empty function unregisters.
    virtual void RegisterStepFunction(StepFunction step) = 0;
};

} // namespace tessel
