// XMODEM transmit: wait for the receiver's C, NAK or G, send the file block by block, each
// acknowledged (or streamed in G mode), then end with EOT until the receiver acknowledges it.
#include "tessel/protocol/XmodemEngine.h"

#include "tessel/protocol/BlockCheck.h"
#include "tessel/protocol/ProtocolFrame.h"

#include <algorithm>

namespace tessel {

void XmodemEngine::PrepareTransmit(TProtocolData& p)
{
    if (!apBeginTransmit(p))
        return;
    ApplyTypeSettings(p);
    p.timingStarted = false;
    p.forceStatus = true;
    state = TXmodemState::txInitial;
    buffer.reset();
    p.port->FlushInBuffer();
}

void XmodemEngine::PrepareHandshake(TProtocolData& p)
{
    ++p.handshakeAttempts;
    if (p.handshakeAttempts > p.handshakeRetry) {
        apProtocolError(p, ecTimeout);
        state = TXmodemState::txFinished;
        return;
    }
    ArmTimeout(p, static_cast<int>(p.handshakeWait));
    if (p.handshakeAttempts > 1) {
        CountBlockError(p);
        p.forceStatus = true;
    }
}

bool XmodemEngine::ProcessHandshake(TProtocolData& p, char c)
{
    p.status = psOK;
    switch (c) {
    case xm::NAK:
        crcMode = false;
        p.blockCheckMethod = bcmChecksum;
        break;
    case xm::CrcRequest:
        crcMode = true;
        p.blockCheckMethod = bcmCrc16;
        break;
    case xm::StreamRequest:
        crcMode = true;
        gMode = true;
        p.blockCheckMethod = bcmCrc16;
        break;
    case xm::CAN:
        p.status = psCancelRequested;
        p.forceStatus = true;
        break;
    default:
        p.status = psProtocolError;
        p.forceStatus = true;
        break;
    }
    if (p.status != psOK)
        return false;
    // The receiver decides the check; the block length stays the type's own, so a 1K
    // transmitter answered with NAK sends 1,024-byte blocks with checksums.
    if (!crcMode)
        p.protocolType = ptXmodem;
    else if (!oneKMode)
        p.protocolType = ptXmodemCRC;
    else
        p.protocolType = gMode ? ptXmodem1KG : ptXmodem1K;
    return true;
}

void XmodemEngine::CheckFreeSpace(TProtocolData& p)
{
    // A block goes out in one piece, so wait until all of it fits.
    const int needed = static_cast<int>(p.blockLength) + kFrameBytes;
    if (p.port->OutBuffFree() < needed) {
        state = TXmodemState::txWaitFreeSpace;
        ArmTimeout(p, p.transmitTimeout);
        p.port->SetStatusTrigger(p.outBuffFreeTrigger, needed, true);
    } else {
        state = TXmodemState::txSendBlock;
    }
}

XmodemEngine::SendOutcome XmodemEngine::SendBlock(TProtocolData& p)
{
    if (p.blockErrors > blockErrorLimit) {
        if (!(oneKMode && p.blockLength == kLongBlock)) {
            apProtocolError(p, ecTooManyErrors);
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
        if (p.error != ecOK)
            return SendOutcome::Cancel;
    }

    const uint32_t length = p.blockLength;
    char frame[kTransmitBufferSize + kFrameBytes];
    const auto number = static_cast<uint8_t>(p.blockNumber & 0xFF);
    frame[0] = startChar;
    frame[1] = static_cast<char>(number);
    frame[2] = static_cast<char>(~number);
    std::copy_n(buffer.get(), length, frame + 3);
    int frameLength = static_cast<int>(length) + 3;
    if (crcMode) {
        const uint16_t crc = BlockCrc(buffer.get(), length);
        frame[frameLength++] = static_cast<char>(crc >> 8);
        frame[frameLength++] = static_cast<char>(crc & 0xFF);
    } else {
        frame[frameLength++] = static_cast<char>(BlockChecksum(buffer.get(), length));
    }
    if (!p.port->PutBlock(frame, frameLength)) {
        apProtocolError(p, p.port->Open() ? ecOutputBufferTooSmall : ecNotOpen);
        return SendOutcome::Failed;
    }
    return SendOutcome::Sent;
}

int XmodemEngine::StreamDrainTicks(const TProtocolData& p) const
{
    if (p.finishWait != 0)
        return p.finishWait;
    // Long enough for a full input buffer at the other end to drain at the line's speed.
    const int cps = std::max(1, p.actualCPS);
    return ((p.port->InSize / cps) * kTicksPerTenSeconds / 10 + blockWait) * 2;
}

void XmodemEngine::AcceptBlock(TProtocolData& p)
{
    p.status = psOK;
    p.bytesTransferred += p.blockLength;
    const int64_t remaining = p.bytesRemaining - p.blockLength;
    p.bytesRemaining = remaining > 0 ? remaining : 0;
    ++p.blockNumber;
    p.fileOffset += p.blockLength;
}

bool XmodemEngine::TakeReply(TProtocolData& p)
{
    char c = 0;
    if (gMode) {
        // Streaming: the block counts as sent; only a cancel or NAK already waiting stops us.
        AcceptBlock(p);
        if (p.port->GetChar(c) && (c == xm::CAN || c == xm::NAK)) {
            p.status = psCancelRequested;
            p.forceStatus = true;
            return false;
        }
        return true;
    }
    if (!p.port->GetChar(c))
        return false;
    switch (c) {
    case xm::ACK:
        AcceptBlock(p);
        return true;
    case xm::CAN:
        p.status = psCancelRequested;
        return false;
    default:
        CountBlockError(p);
        p.status = c == xm::NAK ? psBlockCheckError : psProtocolError;
        p.forceStatus = true;
        return false;
    }
}

void XmodemEngine::SendEot(TProtocolData& p)
{
    p.status = psOK;
    p.port->FlushInBuffer();
    p.port->PutChar(xm::EOT);
}

void XmodemEngine::EotReply(TProtocolData& p, char c)
{
    switch (c) {
    case xm::ACK:
        p.status = psEndFile;
        state = TXmodemState::txFinished;
        break;
    case xm::CAN:
        p.status = psCancelRequested;
        p.forceStatus = true;
        state = TXmodemState::txFinished;
        break;
    case xm::NAK:
        ++eotNakCount;
        if (eotNakCount >= kEotNakLimit) {
            SendCancelSequence(p);
            apProtocolError(p, ecTooManyErrors);
            state = TXmodemState::txFinished;
        } else {
            state = TXmodemState::txRestEndOfTransmit;
        }
        break;
    default:
        CountBlockError(p);
        p.status = psProtocolError;
        state = TXmodemState::txRestEndOfTransmit;
        break;
    }
}

void XmodemEngine::TransmitStep(TProtocolData& p, unsigned message, TriggerHandle handle)
{
    if (!BeginStep(p, message, handle, TXmodemState::txDone, TXmodemState::txFinished))
        return;

    ComPort& port = *p.port;
    bool dataAvailable = message == apwTriggerAvail;
    for (;;) {
        const bool timeout = Fired(handle, p.timeoutTrigger);
        switch (state.load()) {
        case TXmodemState::txInitial:
            buffer = std::make_unique<char[]>(kTransmitBufferSize);
            apUpcasePathIfSet(p);
            apMsgLog(p, lfTransmitStart);
            p.status = psProtocolHandshake;
            p.forceStatus = true;
            p.prepareReading(p);
            if (p.error != ecOK) {
                state = TXmodemState::txFinished;
                break;
            }
            p.blockNumber = 1;
            state = TXmodemState::txHandshake;
            p.handshakeAttempts = 0;
            PrepareHandshake(p);
            break;

        case TXmodemState::txHandshake: {
            char c = 0;
            if (dataAvailable && port.GetChar(c)) {
                if (ProcessHandshake(p, c)) {
                    apStartClock(p);
                    p.timingStarted = true;
                    state = TXmodemState::txGetBlock;
                    p.fileOffset = 0;
                    p.blockErrors = 0;
                    p.totalErrors = 0;
                    if (gMode)
                        blockErrorLimit = 0;
                    p.status = psOK;
                } else if (p.status == psCancelRequested) {
                    state = TXmodemState::txFinished;
                } else {
                    PrepareHandshake(p);
                }
            } else if (timeout) {
                PrepareHandshake(p);
            }
            break;
        }

        case TXmodemState::txGetBlock: {
            p.lastBlockSize = p.blockLength;
            p.blockErrors = 0;
            uint32_t size = p.blockLength;
            p.lastBlock = p.readProtocolBlock(p, buffer.get(), size);
            p.lastBlockSize = size;
            if (p.error != ecOK) {
                // A file that cannot be read is never taken for its end.
                SendCancelSequence(p);
                state = TXmodemState::txFinished;
                break;
            }
            CheckFreeSpace(p);
            break;
        }

        case TXmodemState::txWaitFreeSpace:
            if (Fired(handle, p.outBuffFreeTrigger)) {
                state = TXmodemState::txSendBlock;
            } else if (timeout) {
                apProtocolError(p, ecTimeout);
                state = TXmodemState::txFinished;
            } else if (dataAvailable && gMode) {
                char c = 0;
                while (port.GetChar(c)) {
                    if (c == xm::CAN) {
                        p.status = psCancelRequested;
                        p.forceStatus = true;
                        state = TXmodemState::txFinished;
                        break;
                    }
                }
            }
            break;

        case TXmodemState::txSendBlock:
            if (p.lastBlockSize == 0) {
                state = TXmodemState::txFirstEndOfTransmit;
                break;
            }
            if (const SendOutcome sent = SendBlock(p); sent != SendOutcome::Sent) {
                port.FlushOutBuffer();
                if (sent == SendOutcome::Cancel)
                    SendCancelSequence(p);
                state = TXmodemState::txFinished;
                break;
            }
            if (!gMode) {
                state = TXmodemState::txDraining;
                ArmTimeout(p, kDrainWaitTicks);
                port.SetStatusTrigger(p.outBuffUsedTrigger, 0, true);
            } else if (!TakeReply(p)) {
                port.FlushOutBuffer();
                state = TXmodemState::txFinished;
            } else if (p.lastBlock) {
                state = TXmodemState::txEndDrain;
                ArmTimeout(p, StreamDrainTicks(p));
                port.SetStatusTrigger(p.outBuffUsedTrigger, 0, true);
            } else {
                state = TXmodemState::txGetBlock;
            }
            p.forceStatus = true;
            break;

        case TXmodemState::txDraining:
            if (Fired(handle, p.outBuffUsedTrigger) || dataAvailable || timeout) {
                state = TXmodemState::txReplyPending;
                ArmTimeout(p, blockWait);
            }
            break;

        case TXmodemState::txReplyPending:
            if (dataAvailable && port.CharReady()) {
                if (TakeReply(p)) {
                    state = p.lastBlock ? TXmodemState::txFirstEndOfTransmit : TXmodemState::txGetBlock;
                } else if (p.status == psCancelRequested) {
                    port.FlushOutBuffer();
                    state = TXmodemState::txFinished;
                } else {
                    CheckFreeSpace(p);   // the same block goes out again
                }
            } else if (timeout) {
                // A receiver still busy storing is not a block error; just offer the block again.
                CheckFreeSpace(p);
            }
            break;

        case TXmodemState::txEndDrain:
            if (Fired(handle, p.outBuffUsedTrigger) || timeout)
                state = TXmodemState::txFirstEndOfTransmit;
            break;

        case TXmodemState::txFirstEndOfTransmit:
            p.blockErrors = 0;
            eotNakCount = 0;
            SendEot(p);
            ArmTimeout(p, p.transmitTimeout);
            state = TXmodemState::txEotReply;
            break;

        case TXmodemState::txRestEndOfTransmit:
            SendEot(p);
            ArmTimeout(p, blockWait);
            if (p.blockErrors > blockErrorLimit) {
                apProtocolError(p, ecTooManyErrors);
                state = TXmodemState::txFinished;
            } else {
                state = TXmodemState::txEotReply;
            }
            break;

        case TXmodemState::txEotReply: {
            char c = 0;
            if (dataAvailable && port.GetChar(c))
                EotReply(p, c);
            else if (timeout)
                state = TXmodemState::txRestEndOfTransmit;
            break;
        }

        case TXmodemState::txFinished:
            if (p.status != psEndFile || p.error != ecOK)
                port.FlushInBuffer();
            p.finishReading(p);
            apMsgLog(p, p.status == psEndFile ? lfTransmitOk : lfTransmitFail);
            buffer.reset();
            state = TXmodemState::txDone;
            apShowLastStatus(p);
            apSignalFinish(p);
            break;

        default:   // txDone and the receive states
            return;
        }

        // Loop rule: some states go on at once, some only while replies wait, the rest wait.
        handle = 0;
        switch (state.load()) {
        case TXmodemState::txGetBlock:
        case TXmodemState::txSendBlock:
        case TXmodemState::txFirstEndOfTransmit:
        case TXmodemState::txRestEndOfTransmit:
        case TXmodemState::txFinished:
            dataAvailable = false;
            continue;
        case TXmodemState::txHandshake:
        case TXmodemState::txDraining:
        case TXmodemState::txReplyPending:
        case TXmodemState::txEotReply:
            if (!port.CharReady())
                return;
            dataAvailable = true;
            continue;
        default:
            return;
        }
    }
}

} // namespace tessel
