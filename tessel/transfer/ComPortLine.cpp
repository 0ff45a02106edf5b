#include "tessel/transfer/ComPortLine.h"

#include "tessel/platform/serial/ComPort.h"

namespace tessel {

bool ComPortLine::IsOpen() const { return port_.Open(); }
int ComPortLine::OutBuffUsed() const { return port_.OutBuffUsed(); }
int ComPortLine::OutSize() const { return port_.OutSize; }
bool ComPortLine::PutBlock(const char* data, int length) { return port_.PutBlock(data, length); }
bool ComPortLine::PutString(const QByteArray& text) { return port_.PutString(text); }
void ComPortLine::FlushOutBuffer() { port_.FlushOutBuffer(); }
bool ComPortLine::WaitOutBuffEmpty(std::chrono::microseconds maxWait) { return port_.WaitOutBuffEmpty(maxWait); }
bool ComPortLine::CharReady() const { return port_.CharReady(); }
int ComPortLine::InBuffUsed() const { return port_.InBuffUsed(); }
bool ComPortLine::PeekChar(int offset, char& c) const { return port_.PeekChar(offset, c); }
bool ComPortLine::GetChar(char& c) { return port_.GetChar(c); }
void ComPortLine::FlushInBuffer() { port_.FlushInBuffer(); }
void ComPortLine::SetDropInput(bool drop) { port_.SetDropInput(drop); }

LineTrigger ComPortLine::AddDataTrigger(const QByteArray& text, bool ignoreCase)
{
    return port_.AddDataTrigger(text, ignoreCase);
}

void ComPortLine::RemoveTrigger(LineTrigger handle) { port_.RemoveTrigger(handle); }
void ComPortLine::WatchReceived(ReceivedBytes watch) { port_.WatchReceived(std::move(watch)); }

LineSoftwareFlow ComPortLine::SoftwareFlow() const
{
    switch (port_.GetSWFlowOptions()) {
    case SWFlowOptions::swfNone: return LineSoftwareFlow::None;
    case SWFlowOptions::swfBoth: return LineSoftwareFlow::Both;
    case SWFlowOptions::swfReceive:
    case SWFlowOptions::swfTransmit: return LineSoftwareFlow::Other;
    }
    return LineSoftwareFlow::Other;
}

void ComPortLine::SetSoftwareFlow(LineSoftwareFlow flow)
{
    switch (flow) {
    case LineSoftwareFlow::None: port_.SetSWFlowOptions(SWFlowOptions::swfNone); break;
    case LineSoftwareFlow::Both: port_.SetSWFlowOptions(SWFlowOptions::swfBoth); break;
    case LineSoftwareFlow::Other: break;   // never switched to by the transfer engine
    }
}

bool ComPortLine::UsesRts() const { return (port_.HWFlowOptions & HWFlowOption::hwfUseRTS) != 0; }
void ComPortLine::RaiseRts() { port_.SetRTS(true); }
bool ComPortLine::Cts() const { return port_.CTS(); }

std::chrono::microseconds ComPortLine::CharTime() const
{
    // Start bit, data bits, parity bit, stop bits.
    const int bits = 1 + port_.DataBits + (port_.Parity != 0 ? 1 : 0) + port_.StopBits;
    const int baud = port_.Baud > 0 ? port_.Baud : 9600;
    return std::chrono::microseconds(1000000LL * bits / baud);
}

} // namespace tessel
