#pragma once
// The serial port component seen as the protocol engines' line. A port that is destroyed while
// the adapter lives reads as a closed line.

#include "tessel/protocol/EngineLine.h"

#include <QPointer>

namespace tessel {

class ComPort;

class ComPortEngineLine final : public EngineLine {
public:
    explicit ComPortEngineLine(ComPort* port);

    bool IsOpen() const override;
    int InSize() const override;
    int OutSize() const override;
    int CharsPerSecond() const override;
    bool PutChar(char c) override;
    bool PutBlock(const char* data, int length) override;
    int OutBuffUsed() const override;
    int OutBuffFree() const override;
    void FlushOutBuffer() override;
    bool GetChar(char& c) override;
    bool CharReady() const override;
    void FlushInBuffer() override;
    void SetDropInput(bool drop) override;
    TriggerHandle AddTimerTrigger() override;
    void ArmTimer(TriggerHandle handle, int ticks) override;
    int TimerTicksLeft(TriggerHandle handle) const override;
    TriggerHandle AddStatusTrigger(StatusTriggerKind kind) override;
    void ArmStatusTrigger(TriggerHandle handle, int value) override;
    void RemoveTrigger(TriggerHandle handle) override;
    bool DCD() const override;
    void RegisterStepFunction(StepFunction step) override;

private:
    QPointer<ComPort> port_;
};

} // namespace tessel
