// XMODEM receive: ask for the file with C (CRC-16), NAK (checksum) or G (streaming), take the
// blocks in order, answer each, and end on the sender's EOT. Every received block is kept whole.
#include "tessel/protocol/XmodemEngine.h"

#include "tessel/protocol/BlockCheck.h"
#include "tessel/protocol/ProtocolFrame.h"

namespace tessel {

// Requires p.line. Type settings are applied again so that a checksum fallback from an earlier
// transfer does not carry over. The receive buffer is allocated only by the first step, in
// rxInitial.
void XmodemEngine::PrepareReceive(ProtocolData& p)
{
    p.line->SetDropInput(false);
    ApplyTypeSettings(p);
    rxState = XmodemReceiveState::rxInitial;
    buffer.reset();
    ResetStatus(p);
    ShowFirstStatus(p);
    p.forceStatus = false;
    p.timingStarted = false;
}

// G takes precedence over CRC: ptXmodem1KG asks with 'G', ptXmodemCRC and ptXmodem1K ask with 'C',
// and ptXmodem asks with NAK.
char XmodemEngine::HandshakeChar() const
{
    if (gMode)
        return xm::StreamRequest;
    return crcMode ? xm::CrcRequest : xm::NAK;
}

// Counts one error and ends the transfer only once blockErrors exceeds the limit. With the limit
// of 5, the sixth error in a row finishes with ecTooManyErrors; in G mode the limit is 0, so the
// first error does.
bool XmodemEngine::CountTimeoutError(ProtocolData& p)
{
    CountBlockError(p);
    if (p.blockErrors <= blockErrorLimit)
        return false;
    RecordProtocolError(p, ProtocolError::ecTooManyErrors);
    p.status = ProtocolStatus::psProtocolError;
    p.forceStatus = true;
    rxState = XmodemReceiveState::rxFinished;
    return true;
}

// Any start character except CAN sets senderStarted. From then on, timeouts are counted against
// the error limit instead of just repeating the handshake.
BlockStart XmodemEngine::BlockStartOutcome(ProtocolData& p, char c)
{
    if (c != xm::CAN)
        senderStarted = true;
    switch (c) {
    case xm::SOH:
        p.blockLength = kShortBlock;
        p.blockIndex = 0;
        return BlockStart::pbs128;
    case xm::STX:
        // Both sizes are taken whatever type is selected: senders mix them at the file's end.
        p.blockLength = kLongBlock;
        p.blockIndex = 0;
        return BlockStart::pbs1024;
    // The first EOT is answered with NAK and the second with ACK. The EOT count is cleared by any
    // noise character in ScanBlockStart and by a CAN, so only two EOTs in a row end the file.
    case xm::EOT:
        canCount = 0;
        ++eotCount;
        if (eotCount == 1) {
            // A lone EOT may be line noise: ask again before believing it.
            p.line->PutChar(xm::NAK);
            ArmTimeout(p, blockWait);
            return BlockStart::pbsNone;
        }
        p.line->PutChar(xm::ACK);
        p.status = ProtocolStatus::psEndFile;
        return BlockStart::pbsEOT;
    // Only three CANs in a row cancel the transfer; an EOT or a noise character in between starts
    // the count again.
    case xm::CAN:
        eotCount = 0;
        ++canCount;
        if (canCount < kCancelsToAbort)
            return BlockStart::pbsNone;
        SendCancelSequence(p);
        // The sender gave up: the file is not complete, whatever the status said so far.
        p.status = ProtocolStatus::psCancelRequested;
        return BlockStart::pbsCancel;
    default:
        return BlockStart::pbsNone;
    }
}

// Starting a block scan clears the status and blockErrors. Characters are consumed until one of
// SOH, STX, EOT or CAN appears. Any other character flags a protocol error and clears the partial
// EOT and CAN counts. The result is pbsNone when the line runs dry first.
BlockStart XmodemEngine::ScanBlockStart(ProtocolData& p)
{
    p.status = ProtocolStatus::psOK;
    p.blockErrors = 0;
    char c = 0;
    while (p.line->GetChar(c)) {
        if (c == xm::SOH || c == xm::STX || c == xm::EOT || c == xm::CAN)
            return BlockStartOutcome(p, c);
        p.status = ProtocolStatus::psProtocolError;
        p.forceStatus = true;
        eotCount = 0;
        canCount = 0;
    }
    return BlockStart::pbsNone;
}

// Appends to the buffer from blockIndex, which BlockStartOutcome zeroed, so one block can arrive
// over several calls. The target is data plus overhead: 1,024 + 4 = 1,028 bytes for a 1K CRC
// block, which fits the 1,029-byte buffer, or 128 + 3 = 131 for a checksum block. replyChar is
// reset to NAK so that only CheckBlock can turn it into ACK.
bool XmodemEngine::Collect(ProtocolData& p)
{
    replyChar = xm::NAK;
    const uint32_t whole = p.blockLength + overheadLength;
    char c = 0;
    while (p.blockIndex < whole && p.line->GetChar(c))
        buffer[p.blockIndex++] = c;
    return p.blockIndex >= whole;
}

// The buffer holds the block number at [0], its complement at [1], the data from [2], and then the
// check byte or bytes, with the CRC high byte first.
void XmodemEngine::CheckBlock(ProtocolData& p)
{
    const auto number = static_cast<uint8_t>(buffer[0]);
    const auto complement = static_cast<uint8_t>(buffer[1]);
    const char* data = buffer.get() + 2;
    const uint32_t length = p.blockLength;

    // A number that does not match its complement ends the transfer as a sequence error, with the
    // cancel sequence sent, rather than asking for a resend.
    if (complement != static_cast<uint8_t>(~number)) {
        CountBlockError(p);
        SendCancelSequence(p);
        p.status = ProtocolStatus::psSequenceError;
        RecordProtocolError(p, ProtocolError::ecSequenceError);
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
        p.line->FlushInBuffer();
        p.status = ProtocolStatus::psBlockCheckError;
        return;
    }

    // blockNumber counts from 1 without wrapping, while the wire carries its low byte. For
    // example, after block 255 is stored, blockNumber is 256 and wire number 0 is expected. A
    // repeat of block 255 (0xFF) matches (256 - 1) & 0xFF, so it is acknowledged but not written.
    const int32_t counter = p.blockNumber;
    if (counter != 0 && number == static_cast<uint8_t>((counter - 1) & 0xFF)) {
        // Our ACK was lost and the sender repeats the block we already have.
        replyChar = xm::ACK;
        p.blockErrors = 0;
        p.status = ProtocolStatus::psDuplicateBlock;
        return;
    }
    // Any other out-of-order number cannot be recovered and cancels the transfer.
    if (number != static_cast<uint8_t>(counter & 0xFF)) {
        SendCancelSequence(p);
        p.status = ProtocolStatus::psSequenceError;
        RecordProtocolError(p, ProtocolError::ecSequenceError);
        return;
    }

    replyChar = xm::ACK;
    ++p.blockNumber;
    p.bytesTransferred += length;
    // The whole block is counted even when it is longer than what remained, so bytesRemaining is
    // clamped at zero.
    const int64_t remaining = p.bytesRemaining - length;
    p.bytesRemaining = remaining > 0 ? remaining : 0;
    p.blockErrors = 0;
    p.error = ProtocolError::ecOK;
    p.status = ProtocolStatus::psOK;
    p.forceStatus = true;
    p.lastBlockSize = length;
}

// The state is set to rxDone before ShowLastStatus and SignalFinish run, and the buffer is freed
// on every finishing path.
void XmodemEngine::FinishReceive(ProtocolData& p, uint16_t log)
{
    p.finishWriting(p);
    MsgLog(p, log);
    buffer.reset();
    rxState = XmodemReceiveState::rxDone;
    ShowLastStatus(p);
    SignalFinish(p);
}

// Runs once per port message. The loop keeps executing states until one of them must wait for
// input or a trigger.
void XmodemEngine::ReceiveStep(ProtocolData& p, unsigned message, TriggerHandle handle)
{
    if (rxState == XmodemReceiveState::rxDone)
        return;
    if (AbortRequested(p, message, handle))
        rxState = XmodemReceiveState::rxFinished;
    // handle may have been zeroed by AbortRequested when the message was TriggerAvail, so a data
    // message never reads as a trigger firing.
    CheckStatus(p, handle, p.timingStarted);

    EngineLine& line = *p.line;
    bool dataAvailable = message == PortMessage::TriggerAvail;
    for (;;) {
        const bool timeout = Fired(handle, p.timeoutTrigger);
        switch (rxState.load()) {
        case XmodemReceiveState::rxInitial: {
            // Allocated afresh for each transfer; the no-filename path below releases it itself
            // because it skips FinishReceive.
            buffer = std::make_unique<char[]>(kReceiveBufferSize);
            if (p.pathName.isEmpty()) {
                RecordProtocolError(p, ProtocolError::ecNoFilename);
                SendCancelSequence(p);
                buffer.reset();
                rxState = XmodemReceiveState::rxDone;
                ShowLastStatus(p);
                SignalFinish(p);
                return;
            }
            UpcasePathIfSet(p);
            MsgLog(p, ProtocolLog::ReceiveStart);
            QString name = p.pathName;
            // MsgAcceptFile may change the name, so the accepted name is copied back into pathName
            // before writing is prepared.
            if (!MsgAcceptFile(p, name)) {
                SendCancelSequence(p);
                p.status = ProtocolStatus::psFileRejected;
                rxState = XmodemReceiveState::rxFinishedSkip;
                break;
            }
            p.pathName = name;
            p.prepareWriting(p);
            // prepareWriting can report failure through the status alone; that case is turned into
            // ecCantWriteFile so the error check below catches it.
            if (p.error == ProtocolError::ecOK && p.status == ProtocolStatus::psCantWriteFile)
                RecordProtocolError(p, ProtocolError::ecCantWriteFile);
            if (p.error != ProtocolError::ecOK) {
                SendCancelSequence(p);
                rxState = XmodemReceiveState::rxFinishedSkip;
                break;
            }
            p.fileOffset = 0;
            rxState = XmodemReceiveState::rxWaitForHSReply;
            replyChar = HandshakeChar();
            line.PutChar(replyChar);
            // The first block expected is number 1; the EOT and CAN counts and senderStarted start
            // clear for each transfer.
            p.blockNumber = 1;
            eotCount = 0;
            canCount = 0;
            senderStarted = false;
            // The handshake uses handshakeWait, while waits during blocks use blockWait.
            ArmTimeout(p, static_cast<int>(p.handshakeWait));
            overheadLength = crcMode ? kCrcOverhead : kChecksumOverhead;
            break;
        }

        case XmodemReceiveState::rxWaitForHSReply:
            // Nothing is consumed here; the waiting character is read by the block-start scan in
            // the next pass of the loop.
            if (dataAvailable && line.CharReady()) {
                rxState = XmodemReceiveState::rxWaitForBlockStart;
            } else if (timeout) {
                // Until the sender starts, the handshake is offered again and again: the
                // operator may take minutes to walk to the control and start the punch.
                if (!senderStarted)
                    CountBlockError(p);
                else if (CountTimeoutError(p))
                    break;
                // Counting from zero errors, the initial C and three resent C's go unanswered, and
                // the fourth timeout (blockErrors 4 > 3) switches to checksum mode with NAK,
                // restarting the count.
                if (replyChar == xm::CrcRequest && p.blockErrors > kCrcHandshakeTries) {
                    // A sender that never answers C may only know checksums.
                    p.blockErrors = 0;
                    p.blockCheckMethod = CheckMethod::bcmChecksum;
                    replyChar = xm::NAK;
                    crcMode = false;
                    // The overhead drops from 4 to 3 because a checksum is one byte and a CRC is
                    // two.
                    --overheadLength;
                }
                line.PutChar(replyChar);
                ArmTimeout(p, static_cast<int>(p.handshakeWait));
            }
            break;

        case XmodemReceiveState::rxWaitForBlockStart:
            if (dataAvailable && line.CharReady()) {
                // The clock starts at the first character after the handshake. In G mode the limit
                // becomes 0, so any counted error ends the transfer.
                if (!p.timingStarted) {
                    StartClock(p);
                    p.timingStarted = true;
                    if (gMode)
                        blockErrorLimit = 0;
                }
                switch (ScanBlockStart(p)) {
                case BlockStart::pbs128:
                case BlockStart::pbs1024:
                    rxState = XmodemReceiveState::rxCollectBlock;
                    ArmTimeout(p, blockWait);
                    break;
                case BlockStart::pbsCancel:
                case BlockStart::pbsEOT:
                    rxState = XmodemReceiveState::rxFinished;
                    break;
                case BlockStart::pbsNone:
                    break;
                }
            } else if (timeout) {
                // The order matters. A pending EOT followed by silence ends the file. Once the
                // sender has started, timeouts count toward the limit. A partial CAN run then ends
                // as a cancel. Otherwise the handshake character is sent again.
                if (eotCount > 0) {
                    // EOT and then silence: the sender is done and waits for nothing more.
                    line.PutChar(xm::ACK);
                    p.status = ProtocolStatus::psEndFile;
                    rxState = XmodemReceiveState::rxFinished;
                } else if (senderStarted && CountTimeoutError(p)) {
                    break;
                } else if (canCount > 0) {
                    p.status = ProtocolStatus::psCancelRequested;
                    p.forceStatus = true;
                    rxState = XmodemReceiveState::rxFinished;
                } else {
                    if (!senderStarted)
                        CountBlockError(p);   // noise before the sender started: ask again
                    rxState = XmodemReceiveState::rxWaitForHSReply;
                    line.PutChar(replyChar);
                    ArmTimeout(p, blockWait);
                }
            }
            break;

        case XmodemReceiveState::rxCollectBlock:
            if (dataAvailable) {
                if (Collect(p))
                    rxState = XmodemReceiveState::rxProcessBlock;
            } else if (timeout) {
                // A timeout mid-block sends NAK and drops the partial block, since the next block
                // start sets blockIndex back to zero.
                line.PutChar(xm::NAK);
                p.status = ProtocolStatus::psTimeout;
                rxState = XmodemReceiveState::rxWaitForBlockStart;
                ArmTimeout(p, blockWait);
            }
            break;

        case XmodemReceiveState::rxProcessBlock:
            CheckBlock(p);
            // In G mode an ACK is not sent, but a NAK still goes out before the transfer is
            // cancelled below.
            if (!(gMode && replyChar == xm::ACK))
                line.PutChar(replyChar);
            if (p.status == ProtocolStatus::psOK) {
                // Only the data part, lastBlockSize bytes from offset 2, is written.
                if (p.writeProtocolBlock(p, buffer.get() + 2, p.lastBlockSize) == BlockWrite::Failed) {
                    SendCancelSequence(p);
                    rxState = XmodemReceiveState::rxFinished;
                } else {
                    p.fileOffset += p.lastBlockSize;
                    rxState = XmodemReceiveState::rxWaitForBlockStart;
                    ArmTimeout(p, blockWait);
                }
            } else if (p.error != ProtocolError::ecOK || gMode) {
                SendCancelSequence(p);
                rxState = XmodemReceiveState::rxFinished;
            } else {
                // A damaged or repeated block: wait for the sender's next attempt.
                rxState = XmodemReceiveState::rxWaitForHSReply;
                // The wait goes back to handshakeWait, not blockWait, while the sender's next
                // attempt is awaited.
                ArmTimeout(p, static_cast<int>(p.handshakeWait));
            }
            break;

        case XmodemReceiveState::rxFinishedSkip:
            FinishReceive(p, ProtocolLog::ReceiveSkip);
            break;

        case XmodemReceiveState::rxFinished:
            FinishReceive(p, p.status == ProtocolStatus::psEndFile ? ProtocolLog::ReceiveOk : ProtocolLog::ReceiveFail);
            break;

        case XmodemReceiveState::rxDone:
            return;
        }

        // Loop rule: collecting goes on while characters wait; the end states run at once.
        handle = 0;
        switch (rxState.load()) {
        case XmodemReceiveState::rxWaitForBlockStart:
        case XmodemReceiveState::rxCollectBlock:
            if (!line.CharReady())
                return;
            dataAvailable = true;
            continue;
        case XmodemReceiveState::rxProcessBlock:
        case XmodemReceiveState::rxFinishedSkip:
        case XmodemReceiveState::rxFinished:
            // These states need no new input, so they run straight away with dataAvailable
            // cleared.
            dataAvailable = false;
            continue;
        case XmodemReceiveState::rxInitial:
        case XmodemReceiveState::rxWaitForHSReply:
        case XmodemReceiveState::rxDone:
            return;
        }
    }
}

} // namespace tessel
