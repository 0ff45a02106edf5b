#pragma once
// A line for the protocol engines with no device behind it: the test is the machine at its far
// end and moves the line's clock by hand. Everything runs on the test's thread, in order: the
// line hands its events to the engine's step only when the test acts (sends, moves the clock,
// reads), so a test sees exactly the steps its own bytes and ticks cause.
//
// The events follow the serial port's rules: data available once per arrival, a timer once it
// has run out, a status trigger once its condition holds; each one-shot until armed again.

#include "tessel/protocol/EngineLine.h"

#include <QByteArray>
#include <vector>

namespace tessel::test {

class ScriptedLine final : public EngineLine {
public:
    ScriptedLine();

    // --- the machine's end -------------------------------------------------------------------
    // Bytes from the machine; the engine hears of them at once.
    void Send(const QByteArray& bytes);
    void Send(char c) { Send(QByteArray(1, c)); }
    // Up to n of the bytes the engine has put on the line, taken off it.
    QByteArray Read(int n);
    // Everything the engine has put on the line so far, taken off it.
    QByteArray ReadAll();
    // Moves the clock on by n ticks of 55 ms; timers that run out fire.
    void AdvanceTicks(int n);
    // A held line keeps the engine's output in the output buffer, as a machine that sent Xoff
    // and never Xon does; released, the output goes out at once.
    void Hold(bool held);
    void SetCarrier(bool on);
    // Delivers the events that are due. Every member above does so itself.
    void Settle();

    // Settings, before a transfer starts.
    void SetBufferSizes(int inSize, int outSize);
    void SetOpen(bool open);

    // Bytes received and not yet taken by the engine.
    int InBuffUsed() const { return int(in_.size()); }

    // --- EngineLine ------------------------------------------------------------------------------
    bool IsOpen() const override { return open_; }
    int InSize() const override { return inSize_; }
    int OutSize() const override { return outSize_; }
    int CharsPerSecond() const override { return 11520; }
    bool PutChar(char c) override;
    bool PutBlock(const char* data, int length) override;
    int OutBuffUsed() const override { return int(out_.size()); }
    int OutBuffFree() const override { return open_ ? outSize_ - int(out_.size()) : outSize_; }
    void FlushOutBuffer() override { out_.clear(); }
    bool GetChar(char& c) override;
    bool CharReady() const override { return !in_.isEmpty(); }
    void FlushInBuffer() override { in_.clear(); }
    void SetDropInput(bool drop) override;
    bool DropsInput() const { return dropInput_; }
    TriggerHandle AddTimerTrigger() override;
    void ArmTimer(TriggerHandle handle, int ticks) override;
    int TimerTicksLeft(TriggerHandle handle) const override;
    TriggerHandle AddStatusTrigger(StatusTriggerKind kind) override;
    void ArmStatusTrigger(TriggerHandle handle, int value) override;
    void RemoveTrigger(TriggerHandle handle) override;
    bool DCD() const override { return carrier_; }
    void RegisterStepFunction(StepFunction step) override { step_ = std::move(step); }

private:
    struct Trigger {
        TriggerHandle handle = 0;
        bool timer = false;
        StatusTriggerKind kind = StatusTriggerKind::OutBuffFree;
        bool active = false;
        int value = 0;           // ticks left, or the status level or modem bits
        bool carrierWhenArmed = true;
    };
    Trigger* Find(TriggerHandle handle);
    TriggerHandle Add(bool timer, StatusTriggerKind kind);

    bool open_ = true;
    bool held_ = false;
    bool carrier_ = true;
    bool settling_ = false;
    bool dropInput_ = false;
    int inSize_ = 8192;
    int outSize_ = 8192;
    QByteArray incoming_;    // sent by the machine, not yet in the input buffer
    QByteArray in_;
    QByteArray out_;
    QByteArray wire_;        // on the line, not yet read by the machine
    int pendingTicks_ = 0;
    TriggerHandle nextHandle_ = 1;
    std::vector<Trigger> triggers_;
    StepFunction step_;
};

} // namespace tessel::test
