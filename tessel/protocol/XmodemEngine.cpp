// The XMODEM engine's selection, settings and the pieces both directions share.
#include "tessel/protocol/XmodemEngine.h"

#include "tessel/protocol/ProtocolFrame.h"

namespace tessel {

XmodemEngine::XmodemEngine(TProtocolType selected) : type(selected) {}

std::unique_ptr<ProtocolEngine> MakeXmodemEngine(TProtocolType type)
{
    switch (type) {
    case ptXmodem:
    case ptXmodemCRC:
    case ptXmodem1K:
    case ptXmodem1KG:
        return std::make_unique<XmodemEngine>(type);
    default:
        return nullptr;
    }
}

void XmodemEngine::ApplyTypeSettings(TProtocolData& p)
{
    crcMode = type != ptXmodem;
    oneKMode = type == ptXmodem1K || type == ptXmodem1KG;
    gMode = type == ptXmodem1KG;
    blockErrorLimit = kBlockErrorLimit;
    p.blockLength = oneKMode ? kLongBlock : kShortBlock;
    startChar = oneKMode ? xm::STX : xm::SOH;
    p.blockCheckMethod = crcMode ? bcmCrc16 : bcmChecksum;
    p.protocolType = type;
}

int XmodemEngine::Init(TProtocolData& p)
{
    // A 1K block and its frame must fit in the output buffer in one piece.
    if (p.port && p.port->OutSize < kMinOutSize)
        return ecOutputBufferTooSmall;
    ApplyTypeSettings(p);
    blockWait = kDefXYmodemBlockWait;
    replyChar = xm::NAK;
    eotNakCount = eotCount = canCount = 0;
    overheadLength = 0;
    state = TXmodemState::txDone;
    buffer.reset();
    p.overhead = kFrameBytes;
    p.turnDelay = gMode ? 0 : kTurnDelayMs;
    p.finishWait = 0;
    apSetDefaultFileHooks(p);
    return ecOK;
}

void XmodemEngine::Release(TProtocolData&)
{
    buffer.reset();
}

int XmodemEngine::SetSetting(TProtocolData&, EngineSetting setting, int value)
{
    if (setting != EngineSetting::XYmodemBlockWait)
        return ecBadProtocolFunction;
    blockWait = value;
    return ecOK;
}

void XmodemEngine::ArmTimeout(TProtocolData& p, int ticks)
{
    p.port->SetTimerTrigger(p.timeoutTrigger, ticks, true);
}

void XmodemEngine::CountBlockError(TProtocolData& p)
{
    ++p.blockErrors;
    ++p.totalErrors;
}

void XmodemEngine::SendCancelSequence(TProtocolData& p)
{
    static constexpr char kCancel[] = {xm::CAN, xm::CAN, xm::CAN, xm::BS, xm::BS, xm::BS};
    ComPort* port = p.port;
    if (!port || !port->Open())
        return;
    // Whatever still waits to go out would only bury the cancel.
    port->FlushOutBuffer();
    port->PutBlock(kCancel, sizeof kCancel);
    p.forceStatus = true;
}

bool XmodemEngine::BeginStep(TProtocolData& p, unsigned message, TriggerHandle& handle, TXmodemState done,
                             TXmodemState finished)
{
    if (state == done)
        return false;
    if (message == apwTriggerAvail)
        handle = 0;
    switch (apCheckAbort(p, message, handle, true)) {
    case StepAbort::Cancel:
        SendCancelSequence(p);
        p.forceStatus = true;
        state = finished;
        break;
    case StepAbort::CarrierLost:
        p.forceStatus = true;
        state = finished;
        break;
    case StepAbort::None:
        break;
    }
    apCheckStatus(p, handle, p.timingStarted);
    return true;
}

} // namespace tessel
