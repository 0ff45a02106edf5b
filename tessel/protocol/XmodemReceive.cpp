// XMODEM receive: ask for the file with C (CRC-16), NAK (checksum) or G (streaming), take the
// blocks in order, answer each, and end on the sender's EOT. Every received block is kept whole.
#include "tessel/protocol/XmodemEngine.h"

#include "tessel/protocol/BlockCheck.h"
#include "tessel/protocol/ProtocolFrame.h"

namespace tessel {

void XmodemEngine::PrepareReceive(TProtocolData& p)
{
    ApplyTypeSettings(p);
    state = TXmodemState::rxInitial;
    buffer.reset();
    apResetStatus(p);
    apShowFirstStatus(p);
    p.forceStatus = false;
    p.timingStarted = false;
}

char XmodemEngine::HandshakeChar() const
{
    if (gMode)
        return xm::StreamRequest;
    return crcMode ? xm::CrcRequest : xm::NAK;
}

bool XmodemEngine::CountTimeoutError(TProtocolData& p)
{
    CountBlockError(p);
    if (p.blockErrors <= blockErrorLimit)
        return false;
    apProtocolError(p, ecTooManyErrors);
    p.status = psProtocolError;
    p.forceStatus = true;
    state = TXmodemState::rxFinished;
    return true;
}

TProcessBlockStart XmodemEngine::BlockStartOutcome(TProtocolData& p, char c)
{
    switch (c) {
    case xm::SOH:
        p.blockLength = kShortBlock;
        p.blockIndex = 0;
        return TProcessBlockStart::pbs128;
    case xm::STX:
        // Both sizes are taken whatever type is selected: senders mix them at the file's end.
        p.blockLength = kLongBlock;
        p.blockIndex = 0;
        return TProcessBlockStart::pbs1024;
    case xm::EOT:
        canCount = 0;
        ++eotCount;
        if (eotCount == 1) {
            // A lone EOT may be line noise: ask again before believing it.
            p.port->PutChar(xm::NAK);
            ArmTimeout(p, blockWait);
            return TProcessBlockStart::pbsNone;
        }
        p.port->PutChar(xm::ACK);
        p.status = psEndFile;
        return TProcessBlockStart::pbsEOT;
    case xm::CAN:
        eotCount = 0;
        ++canCount;
        if (canCount < kCancelsToAbort)
            return TProcessBlockStart::pbsNone;
        SendCancelSequence(p);
        // The sender gave up: the file is not complete, whatever the status said so far.
        p.status = psCancelRequested;
        return TProcessBlockStart::pbsCancel;
    default:
        return TProcessBlockStart::pbsNone;
    }
}

TProcessBlockStart XmodemEngine::ScanBlockStart(TProtocolData& p)
{
    p.status = psOK;
    p.blockErrors = 0;
    char c = 0;
    while (p.port->GetChar(c)) {
        if (c == xm::SOH || c == xm::STX || c == xm::EOT || c == xm::CAN)
            return BlockStartOutcome(p, c);
        p.status = psProtocolError;
        p.forceStatus = true;
        eotCount = 0;
        canCount = 0;
    }
    return TProcessBlockStart::pbsNone;
}

bool XmodemEngine::Collect(TProtocolData& p)
{
    replyChar = xm::NAK;
    const uint32_t whole = p.blockLength + overheadLength;
    char c = 0;
    while (p.blockIndex < whole && p.port->GetChar(c))
        buffer[p.blockIndex++] = c;
    return p.blockIndex >= whole;
}

void XmodemEngine::CheckBlock(TProtocolData& p)
{
    const auto number = static_cast<uint8_t>(buffer[0]);
    const auto complement = static_cast<uint8_t>(buffer[1]);
    const char* data = buffer.get() + 2;
    const uint32_t length = p.blockLength;

    if (complement != static_cast<uint8_t>(~number)) {
        CountBlockError(p);
        SendCancelSequence(p);
        p.status = psSequenceError;
        apProtocolError(p, ecSequenceError);
        return;
    }

    bool checkOk = false;
    if (crcMode) {
        const uint16_t received = static_cast<uint16_t>(static_cast<uint8_t>(data[length]) << 8
                                                        | static_cast<uint8_t>(data[length + 1]));
        checkOk = BlockCrc(data, length) == received;
    } else {
        checkOk = BlockChecksum(data, length) == static_cast<uint8_t>(data[length]);
    }
    if (!checkOk) {
        CountBlockError(p);
        // The rest of a damaged block is noise; the sender sends it again whole.
        p.port->FlushInBuffer();
        p.status = psBlockCheckError;
        return;
    }

    const int32_t counter = p.blockNumber;
    if (counter != 0 && number == static_cast<uint8_t>((counter - 1) & 0xFF)) {
        // Our ACK was lost and the sender repeats the block we already have.
        replyChar = xm::ACK;
        p.blockErrors = 0;
        p.status = psDuplicateBlock;
        return;
    }
    if (number != static_cast<uint8_t>(counter & 0xFF)) {
        SendCancelSequence(p);
        p.status = psSequenceError;
        apProtocolError(p, ecSequenceError);
        return;
    }

    replyChar = xm::ACK;
    ++p.blockNumber;
    p.bytesTransferred += length;
    const int64_t remaining = p.bytesRemaining - length;
    p.bytesRemaining = remaining > 0 ? remaining : 0;
    p.blockErrors = 0;
    p.error = ecOK;
    p.status = psOK;
    p.forceStatus = true;
    p.lastBlockSize = length;
}

void XmodemEngine::FinishReceive(TProtocolData& p, uint16_t log)
{
    p.finishWriting(p);
    apMsgLog(p, log);
    buffer.reset();
    state = TXmodemState::rxDone;
    apShowLastStatus(p);
    apSignalFinish(p);
}

void XmodemEngine::ReceiveStep(TProtocolData& p, unsigned message, TriggerHandle handle)
{
    if (!BeginStep(p, message, handle, TXmodemState::rxDone, TXmodemState::rxFinished))
        return;

    ComPort& port = *p.port;
    bool dataAvailable = message == apwTriggerAvail;
    for (;;) {
        const bool timeout = Fired(handle, p.timeoutTrigger);
        switch (state.load()) {
        case TXmodemState::rxInitial: {
            buffer = std::make_unique<char[]>(kReceiveBufferSize);
            if (p.pathName.isEmpty()) {
                apProtocolError(p, ecNoFilename);
                SendCancelSequence(p);
                buffer.reset();
                state = TXmodemState::rxDone;
                apShowLastStatus(p);
                apSignalFinish(p);
                return;
            }
            apUpcasePathIfSet(p);
            apMsgLog(p, lfReceiveStart);
            QString name = p.pathName;
            if (!apMsgAcceptFile(p, name)) {
                SendCancelSequence(p);
                p.status = psFileRejected;
                state = TXmodemState::rxFinishedSkip;
                break;
            }
            p.pathName = name;
            p.prepareWriting(p);
            if (p.error == ecOK && p.status == psCantWriteFile)
                apProtocolError(p, ecCantWriteFile);
            if (p.error != ecOK) {
                SendCancelSequence(p);
                state = TXmodemState::rxFinishedSkip;
                break;
            }
            p.fileOffset = 0;
            state = TXmodemState::rxWaitForHSReply;
            replyChar = HandshakeChar();
            port.PutChar(replyChar);
            p.blockNumber = 1;
            eotCount = 0;
            canCount = 0;
            ArmTimeout(p, static_cast<int>(p.handshakeWait));
            overheadLength = crcMode ? kCrcOverhead : kChecksumOverhead;
            break;
        }

        case TXmodemState::rxWaitForHSReply:
            if (dataAvailable && port.CharReady()) {
                state = TXmodemState::rxWaitForBlockStart;
            } else if (timeout) {
                if (CountTimeoutError(p))
                    break;
                if (replyChar == xm::CrcRequest && p.blockErrors > kCrcHandshakeTries) {
                    // A sender that never answers C may only know checksums.
                    p.blockErrors = 0;
                    p.blockCheckMethod = bcmChecksum;
                    replyChar = xm::NAK;
                    crcMode = false;
                    --overheadLength;
                }
                port.PutChar(replyChar);
                ArmTimeout(p, static_cast<int>(p.handshakeWait));
            }
            break;

        case TXmodemState::rxWaitForBlockStart:
            if (dataAvailable && port.CharReady()) {
                if (!p.timingStarted) {
                    apStartClock(p);
                    p.timingStarted = true;
                    if (gMode)
                        blockErrorLimit = 0;
                }
                switch (ScanBlockStart(p)) {
                case TProcessBlockStart::pbs128:
                case TProcessBlockStart::pbs1024:
                    state = TXmodemState::rxCollectBlock;
                    ArmTimeout(p, blockWait);
                    break;
                case TProcessBlockStart::pbsCancel:
                case TProcessBlockStart::pbsEOT:
                    state = TXmodemState::rxFinished;
                    break;
                case TProcessBlockStart::pbsNone:
                    break;
                }
            } else if (timeout) {
                if (eotCount > 0) {
                    // EOT and then silence: the sender is done and waits for nothing more.
                    port.PutChar(xm::ACK);
                    p.status = psEndFile;
                    state = TXmodemState::rxFinished;
                } else if (CountTimeoutError(p)) {
                    break;
                } else if (canCount > 0) {
                    p.status = psCancelRequested;
                    p.forceStatus = true;
                    state = TXmodemState::rxFinished;
                } else {
                    state = TXmodemState::rxWaitForHSReply;
                    port.PutChar(replyChar);
                    ArmTimeout(p, blockWait);
                }
            }
            break;

        case TXmodemState::rxCollectBlock:
            if (dataAvailable) {
                if (Collect(p))
                    state = TXmodemState::rxProcessBlock;
            } else if (timeout) {
                port.PutChar(xm::NAK);
                p.status = psTimeout;
                state = TXmodemState::rxWaitForBlockStart;
                ArmTimeout(p, blockWait);
            }
            break;

        case TXmodemState::rxProcessBlock:
            CheckBlock(p);
            if (!(gMode && replyChar == xm::ACK))
                port.PutChar(replyChar);
            if (p.status == psOK) {
                if (p.writeProtocolBlock(p, buffer.get() + 2, p.lastBlockSize)) {
                    SendCancelSequence(p);
                    state = TXmodemState::rxFinished;
                } else {
                    p.fileOffset += p.lastBlockSize;
                    state = TXmodemState::rxWaitForBlockStart;
                    ArmTimeout(p, blockWait);
                }
            } else if (p.error != ecOK || gMode) {
                SendCancelSequence(p);
                state = TXmodemState::rxFinished;
            } else {
                // A damaged or repeated block: wait for the sender's next attempt.
                state = TXmodemState::rxWaitForHSReply;
                ArmTimeout(p, static_cast<int>(p.handshakeWait));
            }
            break;

        case TXmodemState::rxFinishedSkip:
            FinishReceive(p, lfReceiveSkip);
            break;

        case TXmodemState::rxFinished:
            FinishReceive(p, p.status == psEndFile ? lfReceiveOk : lfReceiveFail);
            break;

        default:   // rxDone and the transmit states
            return;
        }

        // Loop rule: collecting goes on while characters wait; the end states run at once.
        handle = 0;
        switch (state.load()) {
        case TXmodemState::rxWaitForBlockStart:
        case TXmodemState::rxCollectBlock:
            if (!port.CharReady())
                return;
            dataAvailable = true;
            continue;
        case TXmodemState::rxProcessBlock:
        case TXmodemState::rxFinishedSkip:
        case TXmodemState::rxFinished:
            dataAvailable = false;
            continue;
        default:
            return;
        }
    }
}

} // namespace tessel
