/*
 * Adapts a ComPort to the EngineLine operations the engines use, forwarding each call. The port is
 * held through a QPointer, so once the port is destroyed every member sees null. Queries then
 * answer 0 or false, output and trigger calls do nothing, and adding a trigger returns handle 0.
 */
#include "tessel/protocol/ComPortEngineLine.h"

#include "tessel/platform/serial/ComPort.h"

namespace tessel {

ComPortEngineLine::ComPortEngineLine(ComPort* port) : port_(port) {}

bool ComPortEngineLine::IsOpen() const { return port_ && port_->Open(); }
int ComPortEngineLine::InSize() const { return port_ ? port_->InSize : 0; }
int ComPortEngineLine::OutSize() const { return port_ ? port_->OutSize : 0; }

int ComPortEngineLine::CharsPerSecond() const
{
    if (!port_)
        return 0;
    // Start bit, data bits, parity bit and one stop bit; a closed port counts ten bits.
    const int bitsPerChar = port_->DataBits + 2 + (port_->Parity != 0 ? 1 : 0);
    // With 8 data bits and no parity a character is 10 bits, so 9600 baud carries 960 a second.
    // With parity it is 11 bits, which gives 872. A closed port skips its settings and divides by
    // 10.
    return port_->Open() ? port_->Baud / bitsPerChar : port_->Baud / 10;
}

bool ComPortEngineLine::PutChar(char c) { return port_ && port_->PutChar(c); }
bool ComPortEngineLine::PutBlock(const char* data, int length) { return port_ && port_->PutBlock(data, length); }
int ComPortEngineLine::OutBuffUsed() const { return port_ ? port_->OutBuffUsed() : 0; }
int ComPortEngineLine::OutBuffFree() const { return port_ ? port_->OutBuffFree() : 0; }

void ComPortEngineLine::FlushOutBuffer()
{
    if (port_)
        port_->FlushOutBuffer();
}

bool ComPortEngineLine::GetChar(char& c) { return port_ && port_->GetChar(c); }
bool ComPortEngineLine::CharReady() const { return port_ && port_->CharReady(); }

void ComPortEngineLine::FlushInBuffer()
{
    if (port_)
        port_->FlushInBuffer();
}

void ComPortEngineLine::SetDropInput(bool drop)
{
    if (port_)
        port_->SetDropInput(drop);
}

TriggerHandle ComPortEngineLine::AddTimerTrigger() { return port_ ? port_->AddTimerTrigger() : 0; }

void ComPortEngineLine::ArmTimer(TriggerHandle handle, int ticks)
{
    if (port_)
        port_->SetTimerTrigger(handle, ticks, true);
}

int ComPortEngineLine::TimerTicksLeft(TriggerHandle handle) const { return port_ ? port_->TimerTicksLeft(handle) : 0; }

TriggerHandle ComPortEngineLine::AddStatusTrigger(StatusTriggerKind kind)
{
    return port_ ? port_->AddStatusTrigger(kind) : 0;
}

void ComPortEngineLine::ArmStatusTrigger(TriggerHandle handle, int value)
{
    if (port_)
        port_->SetStatusTrigger(handle, value, true);
}

void ComPortEngineLine::RemoveTrigger(TriggerHandle handle)
{
    if (port_)
        port_->RemoveTrigger(handle);
}

bool ComPortEngineLine::DCD() const { return port_ && port_->DCD(); }

// The function is moved into the port, which then calls it for line events; an empty function
// unregisters.
void ComPortEngineLine::RegisterStepFunction(StepFunction step)
{
    if (port_)
        port_->RegisterStepFunction(std::move(step));
}

} // namespace tessel
