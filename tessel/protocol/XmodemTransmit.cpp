// XMODEM transmit: wait for the receiver's C, NAK or G, send the file block by block, each
// acknowledged (or streamed in G mode), then end with EOT until the receiver acknowledges it.
#include "tessel/protocol/XmodemEngine.h"

#include "tessel/protocol/BlockCheck.h"
#include "tessel/protocol/ProtocolFrame.h"

#include <algorithm>

namespace tessel {

// When BeginTransmit fails, nothing here is changed and the state stays as it was.
void XmodemEngine::PrepareTransmit(ProtocolData& p)
{
    if (!BeginTransmit(p))
        return;
    ApplyTypeSettings(p);
    p.timingStarted = false;
    p.forceStatus = true;
    txState = XmodemTransmitState::txInitial;
    buffer.reset();
    p.line->SetDropInput(false);   // the receiver's replies are read
    // Stale input is flushed so that an old character is not taken as the receiver's handshake
    // reply.
    p.line->FlushInBuffer();
}

// Each call counts one attempt and re-arms the handshake timer. The first attempt is free, and
// every later one also counts a block error. For example, with handshakeRetry 10, the eleventh
// call ends the transfer with ecTimeout.
void XmodemEngine::PrepareHandshake(ProtocolData& p)
{
    ++p.handshakeAttempts;
    if (p.handshakeAttempts > p.handshakeRetry) {
        RecordProtocolError(p, ProtocolError::ecTimeout);
        txState = XmodemTransmitState::txFinished;
        return;
    }
    ArmTimeout(p, static_cast<int>(p.handshakeWait));
    if (p.handshakeAttempts > 1) {
        CountBlockError(p);
        p.forceStatus = true;
    }
}

// Maps the receiver's first character onto the check method. A CAN returns false with a cancel
// status; any other unknown character returns false with a protocol error, and the caller retries
// the handshake. A G reply turns on streaming even for a non-1K type, which is then still reported
// as ptXmodemCRC.
bool XmodemEngine::ProcessHandshake(ProtocolData& p, char c)
{
    p.status = ProtocolStatus::psOK;
    switch (c) {
    case xm::NAK:
        crcMode = false;
        p.blockCheckMethod = CheckMethod::bcmChecksum;
        break;
    case xm::CrcRequest:
        crcMode = true;
        p.blockCheckMethod = CheckMethod::bcmCrc16;
        break;
    case xm::StreamRequest:
        crcMode = true;
        gMode = true;
        p.blockCheckMethod = CheckMethod::bcmCrc16;
        break;
    case xm::CAN:
        p.status = ProtocolStatus::psCancelRequested;
        p.forceStatus = true;
        break;
    default:
        p.status = ProtocolStatus::psProtocolError;
        p.forceStatus = true;
        break;
    }
    if (p.status != ProtocolStatus::psOK)
        return false;
    // The receiver decides the check; the block length stays the type's own, so a 1K
    // transmitter answered with NAK sends 1,024-byte blocks with checksums.
    if (!crcMode)
        p.protocolType = ProtocolKind::ptXmodem;
    else if (!oneKMode)
        p.protocolType = ProtocolKind::ptXmodemCRC;
    else
        p.protocolType = gMode ? ProtocolKind::ptXmodem1KG : ProtocolKind::ptXmodem1K;
    return true;
}

// For example, a 1K block needs 1,024 + 5 = 1,029 free bytes. When space is short, both the
// transmit timeout and the free-space trigger are armed, and whichever fires first decides the
// next step in txWaitFreeSpace.
void XmodemEngine::CheckFreeSpace(ProtocolData& p)
{
    // A block goes out in one piece, so wait until all of it fits.
    const int needed = static_cast<int>(p.blockLength) + kFrameBytes;
    if (p.line->OutBuffFree() < needed) {
        txState = XmodemTransmitState::txWaitFreeSpace;
        ArmTimeout(p, p.transmitTimeout);
        p.line->ArmStatusTrigger(p.outBuffFreeTrigger, needed);
    } else {
        txState = XmodemTransmitState::txSendBlock;
    }
}

// The limit check runs before each send, so NAKs counted by TakeReply accumulate across resends of
// one block. Outside 1K mode, or once blocks are already 128 bytes, passing the limit cancels the
// transfer.
XmodemEngine::SendOutcome XmodemEngine::SendBlock(ProtocolData& p)
{
    if (p.blockErrors > blockErrorLimit) {
        if (!(oneKMode && p.blockLength == kLongBlock)) {
            RecordProtocolError(p, ProtocolError::ecTooManyErrors);
            return SendOutcome::Cancel;
        }
        // The line will not carry 1K blocks: the rest goes in 128-byte blocks from the first
        // byte not yet acknowledged, read again so the last-block flag fits the new length.
        p.blockLength = kShortBlock;
        startChar = xm::SOH;
        p.blockErrors = 0;
        uint32_t size = kShortBlock;
        p.lastBlock = p.readProtocolBlock(p, buffer.get(), size);
        p.lastBlockSize = size;
        if (p.error != ProtocolError::ecOK)
            return SendOutcome::Cancel;
    }

    const uint32_t length = p.blockLength;
    // The stack frame holds the largest block: 3 header bytes, 1,024 data bytes and 2 CRC bytes,
    // within 1,029.
    char frame[kTransmitBufferSize + kFrameBytes];
    // The wire carries the low byte only, so block 256 goes out as number 0 with complement 0xFF.
    const auto number = static_cast<uint8_t>(p.blockNumber & 0xFF);
    frame[0] = startChar;
    frame[1] = static_cast<char>(number);
    frame[2] = static_cast<char>(~number);
    std::copy_n(buffer.get(), length, frame + 3);
    int frameLength = static_cast<int>(length) + 3;
    if (crcMode) {
        const uint16_t crc = BlockCrc(buffer.get(), length);
        // The CRC is sent high byte first, the order in which CheckBlock reads it on the receive
        // side.
        frame[frameLength++] = static_cast<char>(crc >> 8);
        frame[frameLength++] = static_cast<char>(crc & 0xFF);
    } else {
        frame[frameLength++] = static_cast<char>(BlockChecksum(buffer.get(), length));
    }
    // A failed PutBlock is reported as ecNotOpen when the line has closed, and as a buffer problem
    // otherwise.
    if (!p.line->PutBlock(frame, frameLength)) {
        RecordProtocolError(p, p.line->IsOpen() ? ProtocolError::ecOutputBufferTooSmall : ProtocolError::ecNotOpen);
        return SendOutcome::Failed;
    }
    return SendOutcome::Sent;
}

// finishWait overrides the computed value. Otherwise the time is the other side's buffer divided
// by the speed, in ticks, plus blockWait, all doubled, using integer division. For example, InSize
// 4,096 at 960 cps with blockWait 91 gives 4,096 / 960 = 4, then 4 × 182 / 10 = 72, then (72 + 91)
// × 2 = 326 ticks. cps is at least 1, so there is no division by zero.
int XmodemEngine::StreamDrainTicks(const ProtocolData& p) const
{
    if (p.finishWait != 0)
        return p.finishWait;
    // Long enough for a full input buffer at the other end to drain at the line's speed.
    const int cps = std::max(1, p.actualCPS);
    return ((p.line->InSize() / cps) * kTicksPerTenSeconds / 10 + blockWait) * 2;
}

// Advances by the full blockLength, and bytesRemaining is clamped at zero for a short final block.
void XmodemEngine::AcceptBlock(ProtocolData& p)
{
    p.status = ProtocolStatus::psOK;
    p.bytesTransferred += p.blockLength;
    const int64_t remaining = p.bytesRemaining - p.blockLength;
    p.bytesRemaining = remaining > 0 ? remaining : 0;
    ++p.blockNumber;
    p.fileOffset += p.blockLength;
}

// Outside G mode, one reply character is read: ACK accepts the block; CAN cancels without counting
// an error; NAK or any other character counts a block error, and the caller resends. With no
// character waiting, false is returned and the status is left unchanged.
bool XmodemEngine::TakeReply(ProtocolData& p)
{
    char c = 0;
    if (gMode) {
        // Streaming: the block counts as sent; only a cancel or NAK already waiting stops us.
        AcceptBlock(p);
        // At most one character is looked at per block, and any other character is discarded.
        if (p.line->GetChar(c) && (c == xm::CAN || c == xm::NAK)) {
            p.status = ProtocolStatus::psCancelRequested;
            p.forceStatus = true;
            return false;
        }
        return true;
    }
    if (!p.line->GetChar(c))
        return false;
    switch (c) {
    case xm::ACK:
        AcceptBlock(p);
        return true;
    case xm::CAN:
        p.status = ProtocolStatus::psCancelRequested;
        return false;
    default:
        CountBlockError(p);
        p.status = c == xm::NAK ? ProtocolStatus::psBlockCheckError : ProtocolStatus::psProtocolError;
        p.forceStatus = true;
        return false;
    }
}

// Input is flushed first so that a late reply to a block is not read as the answer to EOT.
void XmodemEngine::SendEot(ProtocolData& p)
{
    p.status = ProtocolStatus::psOK;
    p.line->FlushInBuffer();
    p.line->PutChar(xm::EOT);
}

// ACK ends the file successfully and CAN ends it as cancelled. NAKs are counted across resent
// EOTs, and with a limit of 3 the third NAK ends the transfer with the cancel sequence. Any other
// character counts a block error and sends EOT again.
void XmodemEngine::EotReply(ProtocolData& p, char c)
{
    switch (c) {
    case xm::ACK:
        p.status = ProtocolStatus::psEndFile;
        txState = XmodemTransmitState::txFinished;
        break;
    case xm::CAN:
        p.status = ProtocolStatus::psCancelRequested;
        p.forceStatus = true;
        txState = XmodemTransmitState::txFinished;
        break;
    case xm::NAK:
        ++eotNakCount;
        if (eotNakCount >= kEotNakLimit) {
            SendCancelSequence(p);
            RecordProtocolError(p, ProtocolError::ecTooManyErrors);
            txState = XmodemTransmitState::txFinished;
        } else {
            txState = XmodemTransmitState::txRestEndOfTransmit;
        }
        break;
    default:
        CountBlockError(p);
        p.status = ProtocolStatus::psProtocolError;
        txState = XmodemTransmitState::txRestEndOfTransmit;
        break;
    }
}

// Runs once per port message, executing states until one of them must wait.
void XmodemEngine::TransmitStep(ProtocolData& p, unsigned message, TriggerHandle handle)
{
    if (txState == XmodemTransmitState::txDone)
        return;
    if (AbortRequested(p, message, handle))
        txState = XmodemTransmitState::txFinished;
    CheckStatus(p, handle, p.timingStarted);

    EngineLine& line = *p.line;
    bool dataAvailable = message == PortMessage::TriggerAvail;
    for (;;) {
        const bool timeout = Fired(handle, p.timeoutTrigger);
        switch (txState.load()) {
        case XmodemTransmitState::txInitial:
            buffer = std::make_unique<char[]>(kTransmitBufferSize);
            UpcasePathIfSet(p);
            MsgLog(p, ProtocolLog::TransmitStart);
            p.status = ProtocolStatus::psProtocolHandshake;
            p.forceStatus = true;
            // When the file cannot be opened for reading, the transfer goes straight to finished
            // without any handshake.
            p.prepareReading(p);
            if (p.error != ProtocolError::ecOK) {
                txState = XmodemTransmitState::txFinished;
                break;
            }
            p.blockNumber = 1;
            txState = XmodemTransmitState::txHandshake;
            p.handshakeAttempts = 0;
            PrepareHandshake(p);
            break;

        case XmodemTransmitState::txHandshake: {
            char c = 0;
            // One character is consumed per pass, and the loop keeps going while characters wait,
            // so each noise character costs one handshake attempt.
            if (dataAvailable && line.GetChar(c)) {
                if (ProcessHandshake(p, c)) {
                    StartClock(p);
                    p.timingStarted = true;
                    txState = XmodemTransmitState::txGetBlock;
                    p.fileOffset = 0;
                    // Errors are cleared here so that handshake retries do not count against the
                    // blocks.
                    p.blockErrors = 0;
                    p.totalErrors = 0;
                    if (gMode)
                        blockErrorLimit = 0;
                    p.status = ProtocolStatus::psOK;
                } else if (p.status == ProtocolStatus::psCancelRequested) {
                    txState = XmodemTransmitState::txFinished;
                } else {
                    PrepareHandshake(p);
                }
            } else if (timeout) {
                PrepareHandshake(p);
            }
            break;
        }

        case XmodemTransmitState::txGetBlock: {
            // readProtocolBlock replaces size with the number of bytes it read. A size of 0 means
            // nothing is left, and txSendBlock then goes straight to EOT.
            p.lastBlockSize = p.blockLength;
            p.blockErrors = 0;
            uint32_t size = p.blockLength;
            p.lastBlock = p.readProtocolBlock(p, buffer.get(), size);
            p.lastBlockSize = size;
            if (p.error != ProtocolError::ecOK) {
                // A file that cannot be read is never taken for its end.
                SendCancelSequence(p);
                txState = XmodemTransmitState::txFinished;
                break;
            }
            CheckFreeSpace(p);
            break;
        }

        case XmodemTransmitState::txWaitFreeSpace:
            if (Fired(handle, p.outBuffFreeTrigger)) {
                txState = XmodemTransmitState::txSendBlock;
            } else if (timeout) {
                RecordProtocolError(p, ProtocolError::ecTimeout);
                txState = XmodemTransmitState::txFinished;
            } else if (dataAvailable && gMode) {
                char c = 0;
                while (line.GetChar(c)) {
                    if (c == xm::CAN) {
                        p.status = ProtocolStatus::psCancelRequested;
                        p.forceStatus = true;
                        txState = XmodemTransmitState::txFinished;
                        break;
                    }
                }
            }
            break;

        case XmodemTransmitState::txSendBlock:
            // An empty read at the end of the file sends no block and goes directly to EOT.
            if (p.lastBlockSize == 0) {
                txState = XmodemTransmitState::txFirstEndOfTransmit;
                break;
            }
            if (const SendOutcome sent = SendBlock(p); sent != SendOutcome::Sent) {
                // The partial output is flushed so that the cancel sequence, or the finish, is not
                // queued behind it.
                line.FlushOutBuffer();
                if (sent == SendOutcome::Cancel)
                    SendCancelSequence(p);
                txState = XmodemTransmitState::txFinished;
                break;
            }
            if (!gMode) {
                txState = XmodemTransmitState::txDraining;
                // Waits for the used-space trigger, a reply, or the fixed 1,092-tick timeout,
                // whichever comes first.
                ArmTimeout(p, kDrainWaitTicks);
                line.ArmStatusTrigger(p.outBuffUsedTrigger, 0);
            } else if (!TakeReply(p)) {
                line.FlushOutBuffer();
                txState = XmodemTransmitState::txFinished;
            } else if (p.lastBlock) {
                txState = XmodemTransmitState::txEndDrain;
                ArmTimeout(p, StreamDrainTicks(p));
                line.ArmStatusTrigger(p.outBuffUsedTrigger, 0);
            } else {
                txState = XmodemTransmitState::txGetBlock;
            }
            p.forceStatus = true;
            break;

        case XmodemTransmitState::txDraining:
            // Any of the three moves on to waiting for the reply, which gets blockWait ticks.
            if (Fired(handle, p.outBuffUsedTrigger) || dataAvailable || timeout) {
                txState = XmodemTransmitState::txReplyPending;
                ArmTimeout(p, blockWait);
            }
            break;

        case XmodemTransmitState::txReplyPending:
            if (dataAvailable && line.CharReady()) {
                // lastBlock, set by the last read, decides whether EOT or the next block follows.
                if (TakeReply(p)) {
                    txState = p.lastBlock ? XmodemTransmitState::txFirstEndOfTransmit : XmodemTransmitState::txGetBlock;
                } else if (p.status == ProtocolStatus::psCancelRequested) {
                    line.FlushOutBuffer();
                    txState = XmodemTransmitState::txFinished;
                } else {
                    CheckFreeSpace(p);   // the same block goes out again
                }
            } else if (timeout) {
                // A receiver still busy storing is not a block error; just offer the block again.
                CheckFreeSpace(p);
            }
            break;

        // In G mode, EOT waits until the streamed output has drained or the computed drain time
        // has passed.
        case XmodemTransmitState::txEndDrain:
            if (Fired(handle, p.outBuffUsedTrigger) || timeout)
                txState = XmodemTransmitState::txFirstEndOfTransmit;
            break;

        // eotNakCount is cleared only here, so NAKs count across every resent EOT.
        case XmodemTransmitState::txFirstEndOfTransmit:
            p.blockErrors = 0;
            eotNakCount = 0;
            SendEot(p);
            // The reply to EOT is awaited like a block's: a lost ACK must not leave the
            // transfer waiting for days.
            ArmTimeout(p, blockWait);
            txState = XmodemTransmitState::txEotReply;
            break;

        case XmodemTransmitState::txRestEndOfTransmit:
            SendEot(p);
            ArmTimeout(p, blockWait);
            // blockErrors was zeroed before the first EOT and counts EOT timeouts and stray
            // replies. With the limit of 5, the sixth error ends the transfer; in G mode, the
            // first one does.
            if (p.blockErrors > blockErrorLimit) {
                RecordProtocolError(p, ProtocolError::ecTooManyErrors);
                txState = XmodemTransmitState::txFinished;
            } else {
                txState = XmodemTransmitState::txEotReply;
            }
            break;

        case XmodemTransmitState::txEotReply: {
            char c = 0;
            if (dataAvailable && line.GetChar(c)) {
                EotReply(p, c);
            } else if (timeout) {
                // EOT again; a receiver that stays silent ends the transfer at the error limit.
                CountBlockError(p);
                p.status = ProtocolStatus::psTimeout;
                p.forceStatus = true;
                txState = XmodemTransmitState::txRestEndOfTransmit;
            }
            break;
        }

        case XmodemTransmitState::txFinished:
            // Leftover input is discarded on any ending other than a clean end of file.
            if (p.status != ProtocolStatus::psEndFile || p.error != ProtocolError::ecOK)
                line.FlushInBuffer();
            p.finishReading(p);
            MsgLog(p, p.status == ProtocolStatus::psEndFile ? ProtocolLog::TransmitOk : ProtocolLog::TransmitFail);
            buffer.reset();
            // The state is set to txDone before ShowLastStatus and SignalFinish run.
            txState = XmodemTransmitState::txDone;
            ShowLastStatus(p);
            SignalFinish(p);
            break;

        case XmodemTransmitState::txDone:
            return;
        }

        // Loop rule: some states go on at once, some only while replies wait, the rest wait.
        handle = 0;
        switch (txState.load()) {
        case XmodemTransmitState::txGetBlock:
        case XmodemTransmitState::txSendBlock:
        case XmodemTransmitState::txFirstEndOfTransmit:
        case XmodemTransmitState::txRestEndOfTransmit:
        case XmodemTransmitState::txFinished:
            dataAvailable = false;
            continue;
        case XmodemTransmitState::txHandshake:
        case XmodemTransmitState::txDraining:
        case XmodemTransmitState::txReplyPending:
        case XmodemTransmitState::txEotReply:
            if (!line.CharReady())
                return;
            dataAvailable = true;
            continue;
        case XmodemTransmitState::txInitial:
        case XmodemTransmitState::txWaitFreeSpace:
        case XmodemTransmitState::txEndDrain:
        case XmodemTransmitState::txDone:
            return;
        }
    }
}

} // namespace tessel
