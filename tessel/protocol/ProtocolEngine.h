#pragma once
// What the frame knows of an engine. One engine object is the engine's part of the protocol
// record: it is made when its type is selected and destroyed when another type is selected.
//
// Calling rules (kept by the frame and the component):
//  - Every call happens with the record's lock held (recursive: a step may come back in).
//    Events that arrive while a transfer is not running never reach a step.
//  - PrepareTransmit / PrepareReceive run once per transfer from StartProtocol on the UI
//    thread. They reset the status (ResetStatus), raise the first status (ShowFirstStatus)
//    and set the engine's initial state. An error they record (RecordProtocolError) ends the
//    transfer before any step runs; on such an error they raise the last status themselves.
//  - TransmitStep / ReceiveStep run for every event of the line (on a serial port, on its
//    dispatch thread), and on the UI thread for the first step (message 0, handle 0) and for
//    a cancel (PortMessage::ProtocolCancel). A data-available message (PortMessage::TriggerAvail) arrives with handle 0.
//    A step begins with the common preamble (CheckAbort, then CheckStatus), works through
//    as many states as it can and returns when it must wait for an event. Its finished state
//    closes the file, raises the last status (ShowLastStatus) and calls SignalFinish once;
//    its done state ignores every later event.
//  - Init sets the engine's own defaults and the common fields that belong to the type (block
//    length, block check method, protocol type, overhead, turn delay, finish wait, EOF
//    timeout) and resets the file hooks (SetDefaultFileHooks). It returns 0 or an error
//    code (ProtocolError::ecOutputBufferTooSmall when the line's OutSize cannot hold a block); a refusal
//    comes before any change, because the previous type then stays selected.
//  - SetSetting applies one of the component's kept engine settings; an engine refuses a
//    setting that is not its own with ProtocolError::ecBadProtocolFunction.

#include "tessel/protocol/ProtocolData.h"

#include <memory>

namespace tessel {

// Engine settings that the component keeps across a change of type.
enum class EngineSetting {
    AsciiCharDelay,       // ms
    AsciiLineDelay,       // ms
    AsciiEOLChar,         // byte value
    AsciiCRTranslation,   // EolTranslation
    AsciiLFTranslation,   // EolTranslation
    AsciiEOFTimeout,      // ticks
    XYmodemBlockWait,     // ticks
};

class ProtocolEngine {
public:
    virtual ~ProtocolEngine() = default;

    virtual int Init(ProtocolData& p) = 0;
    // Frees what the engine holds (buffers); the frame destroys the engine right after.
    virtual void Release(ProtocolData& p) = 0;

    virtual void PrepareTransmit(ProtocolData& p) = 0;
    virtual void PrepareReceive(ProtocolData& p) = 0;
    virtual void TransmitStep(ProtocolData& p, unsigned message, TriggerHandle handle) = 0;
    virtual void ReceiveStep(ProtocolData& p, unsigned message, TriggerHandle handle) = 0;

    virtual int SetSetting(ProtocolData& p, EngineSetting setting, int value) = 0;
};

// Makes the engine of a type, or nullptr for a type without an engine. The XMODEM family
// (ProtocolKind::ptXmodem, ProtocolKind::ptXmodemCRC, ProtocolKind::ptXmodem1K, ProtocolKind::ptXmodem1KG) comes from MakeXmodemEngine, declared in
// XmodemEngine.h beside this file:
//     std::unique_ptr<ProtocolEngine> MakeXmodemEngine(ProtocolKind type);
std::unique_ptr<ProtocolEngine> MakeProtocolEngine(ProtocolKind type);

} // namespace tessel
