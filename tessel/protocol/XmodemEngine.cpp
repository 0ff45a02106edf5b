// The XMODEM engine's selection, settings and the pieces both directions share.
#include "tessel/protocol/XmodemEngine.h"

#include "tessel/protocol/ProtocolFrame.h"

namespace tessel {

// The selected type is fixed for the engine's life; the crcMode, oneKMode and gMode flags are
// derived from it again by ApplyTypeSettings at Init and at each prepared transfer.
XmodemEngine::XmodemEngine(ProtocolKind selected) : type(selected) {}

// Builds an engine only for the four XMODEM kinds and returns nullptr for any other kind, so a
// caller must check the result before using it.
std::unique_ptr<ProtocolEngine> MakeXmodemEngine(ProtocolKind type)
{
    switch (type) {
    case ProtocolKind::ptXmodem:
    case ProtocolKind::ptXmodemCRC:
    case ProtocolKind::ptXmodem1K:
    case ProtocolKind::ptXmodem1KG:
        return std::make_unique<XmodemEngine>(type);
    default:
        return nullptr;
    }
}

// Rebuilds every per-transfer setting from the type, because a transfer changes them: the transmit
// handshake can drop CRC or turn on streaming, the receiver can fall back to checksums, and G mode
// zeroes the error limit. For example, ptXmodem1K gives CRC on, 1K on and G off, with 1,024-byte
// blocks that start with STX.
void XmodemEngine::ApplyTypeSettings(ProtocolData& p)
{
    crcMode = type != ProtocolKind::ptXmodem;
    oneKMode = type == ProtocolKind::ptXmodem1K || type == ProtocolKind::ptXmodem1KG;
    gMode = type == ProtocolKind::ptXmodem1KG;
    blockErrorLimit = kBlockErrorLimit;
    p.blockLength = oneKMode ? kLongBlock : kShortBlock;
    startChar = oneKMode ? xm::STX : xm::SOH;
    p.blockCheckMethod = crcMode ? CheckMethod::bcmCrc16 : CheckMethod::bcmChecksum;
    p.protocolType = type;
}

int XmodemEngine::Init(ProtocolData& p)
{
    // A 1K block and its frame must fit in the output buffer in one piece.
    if (p.line && p.line->OutSize() < kMinOutSize)
        return ProtocolError::ecOutputBufferTooSmall;
    ApplyTypeSettings(p);
    blockWait = kDefXYmodemBlockWait;
    replyChar = xm::NAK;
    eotNakCount = eotCount = canCount = 0;
    overheadLength = 0;
    // Both directions start at their done state, so a step call made before PrepareTransmit or
    // PrepareReceive returns at once.
    txState = XmodemTransmitState::txDone;
    rxState = XmodemReceiveState::rxDone;
    buffer.reset();
    p.overhead = kFrameBytes;
    // A streaming sender waits for no per-block reply, so G mode sets no turn delay.
    p.turnDelay = gMode ? 0 : kTurnDelayMs;
    p.finishWait = 0;
    SetDefaultFileHooks(p);
    return ProtocolError::ecOK;
}

void XmodemEngine::Release(ProtocolData&)
{
    buffer.reset();
}

int XmodemEngine::SetSetting(ProtocolData&, EngineSetting setting, int value)
{
    if (setting != EngineSetting::XYmodemBlockWait)
        return ProtocolError::ecBadProtocolFunction;
    blockWait = value;
    return ProtocolError::ecOK;
}

// Requires p.line to be set; the single timeout trigger is re-armed, not stacked, by each call.
void XmodemEngine::ArmTimeout(ProtocolData& p, int ticks)
{
    p.line->ArmTimer(p.timeoutTrigger, ticks);
}

void XmodemEngine::CountBlockError(ProtocolData& p)
{
    ++p.blockErrors;
    ++p.totalErrors;
}

void XmodemEngine::SendCancelSequence(ProtocolData& p)
{
    static constexpr char kCancel[] = {xm::CAN, xm::CAN, xm::CAN, xm::BS, xm::BS, xm::BS};
    EngineLine* line = p.line;
    if (!line || !line->IsOpen())
        return;
    // Whatever still waits to go out would only bury the cancel.
    line->FlushOutBuffer();
    // The sequence is three CANs followed by three backspaces; it is sent only while the line is
    // open.
    line->PutBlock(kCancel, sizeof kCancel);
    p.forceStatus = true;
}

bool XmodemEngine::AbortRequested(ProtocolData& p, unsigned message, TriggerHandle& handle)
{
    if (message == PortMessage::TriggerAvail)
        handle = 0;
    // Only a cancel is answered with the cancel sequence; a lost carrier just forces a status
    // update. In both cases the caller moves its direction to the finished state.
    switch (CheckAbort(p, message, handle, true)) {
    case StepAbort::Cancel:
        SendCancelSequence(p);
        p.forceStatus = true;
        return true;
    case StepAbort::CarrierLost:
        p.forceStatus = true;
        return true;
    case StepAbort::None:
        break;
    }
    return false;
}

} // namespace tessel
