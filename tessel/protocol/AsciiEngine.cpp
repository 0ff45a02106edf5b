/*
 * Runs a plain-text transfer in either direction as a state machine that TransmitStep or
 * ReceiveStep advances, each call bringing a message and the trigger that fired. A step runs state
 * after state until one has to wait for a timer or a buffer trigger, then returns. Sending reads a
 * block, puts it on the line character by character with CR/LF translation and optional character
 * and line pauses. Receiving stores characters, translated the same way, until Ctrl-Z, a full
 * block, a quiet line or an operator's end-of-data, then writes them. Init resets settings;
 * PrepareTransmit or PrepareReceive must run before the steps.
 */
#include "tessel/protocol/AsciiEngine.h"

#include "tessel/protocol/ProtocolFrame.h"

namespace tessel {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

// Read from the option bits on each use, so a change to p.options takes effect mid-transfer.
bool SuppressCtrlZ(const ProtocolData& p) { return (p.options & ProtocolOption::AsciiSuppressCtrlZ) != 0; }

void ArmTimeout(ProtocolData& p, int ticks)
{
    // Every wait shares p.timeoutTrigger; which wait it ends is decided by the state in force when
    // it fires.
    p.line->ArmTimer(p.timeoutTrigger, ticks);
}

} // namespace

int AsciiEngine::Init(ProtocolData& p)
{
    // Checked only when a line is attached; on failure nothing else is reset.
    if (p.line && p.line->OutSize() < kMinOutSize)
        return ProtocolError::ecOutputBufferTooSmall;
    eofFlag = false;
    // A delay of zero means no pause at all.
    charDelay = lineDelay = 0;
    charDelayTicks = lineDelayTicks = 0;
    inlineDelayLimit = kInlineDelayLimitMs;
    sendIndex = 0;
    linePausePending = false;
    crTranslation = lfTranslation = EolTranslation::aetNone;
    eolChar = kCR;
    state = AsciiState::taInitial;
    p.blockLength = kBlockLength;
    p.blockCheckMethod = CheckMethod::bcmNone;
    p.eofTimeout = kDefAsciiEOFTimeout;
    p.protocolType = ProtocolKind::ptAscii;
    SetDefaultFileHooks(p);
    return ProtocolError::ecOK;
}

void AsciiEngine::Release(ProtocolData&) {}

int AsciiEngine::SetSetting(ProtocolData& p, EngineSetting setting, int value)
{
    switch (setting) {
    case EngineSetting::AsciiCharDelay:
        charDelay = value;
        charDelayTicks = MsToTicks(value);
        return ProtocolError::ecOK;
    case EngineSetting::AsciiLineDelay:
        lineDelay = value;
        lineDelayTicks = MsToTicks(value);
        return ProtocolError::ecOK;
    case EngineSetting::AsciiEOLChar:
        // Only the low byte of `value` is kept.
        eolChar = static_cast<char>(value);
        return ProtocolError::ecOK;
    case EngineSetting::AsciiCRTranslation:
        crTranslation = static_cast<EolTranslation>(value);
        return ProtocolError::ecOK;
    case EngineSetting::AsciiLFTranslation:
        lfTranslation = static_cast<EolTranslation>(value);
        return ProtocolError::ecOK;
    case EngineSetting::AsciiEOFTimeout:
        p.eofTimeout = value;
        return ProtocolError::ecOK;
    // An unknown setting changes nothing.
    default:
        return ProtocolError::ecBadProtocolFunction;
    }
}

// --- transmit --------------------------------------------------------------------------------

void AsciiEngine::PrepareTransmit(ProtocolData& p)
{
    // When BeginTransmit refuses, the engine keeps its previous state.
    if (!BeginTransmit(p))
        return;
    eofFlag = false;
    p.blockNumber = 0;
    p.forceStatus = true;
    state = AsciiState::taInitial;
    p.error = ProtocolError::ecOK;
    p.lastBlock = false;
    linePausePending = false;
    // Nothing here reads what the machine sends; kept, it would fill the input and stop the
    // port's reading.
    p.line->SetDropInput(true);
}

// `total` adds up the pauses taken inline in one PauseAfterSent call. Example, with a limit of 50
// ms: a 30 ms line pause runs inline (30 < 50), then a 30 ms character pause would make 60, so it
// goes to the timer and taSendDelay.
bool AsciiEngine::Pause(ProtocolData& p, int ms, int ticks, int& total)
{
    // Short pauses are kept in the step; anything longer frees the dispatch thread.
    if (total + ms < inlineDelayLimit) {
        InlinePause(p, ms);
        total += ms;
        return true;
    }
    ArmTimeout(p, ticks);
    state = AsciiState::taSendDelay;
    return false;
}

AsciiEngine::SendResult AsciiEngine::SendLoop(ProtocolData& p)
{
    EngineLine& line = *p.line;
    // Resumes at sendIndex, so after a wait or a pause the block continues at the first unsent
    // character.
    while (sendIndex < blockSize) {
        const char c = buffer[sendIndex];
        // A character whose translation turns it into CR LF needs two bytes of room.
        const bool pair = (c == kLF && lfTranslation == EolTranslation::aetAddCRBefore) || (c == kCR && crTranslation == EolTranslation::aetAddLFAfter);
        if (line.OutBuffFree() < (pair ? 2 : 1)) {
            // Translations can make a block longer than the room we waited for: wait again
            // rather than lose characters.
            ArmTimeout(p, p.transmitTimeout);
            line.ArmStatusTrigger(p.outBuffFreeTrigger, static_cast<int>(p.blockLength) + 1);
            state = AsciiState::taWaitFreeSpace;
            return SendResult::WaitRoom;
        }
        // Advanced only once room is assured, so a wait does not skip the character.
        ++sendIndex;

        // Stripped characters and the Ctrl-Z marker count as zero bytes transferred.
        int sent = 0;
        if (pair) {
            line.PutBlock("\r\n", 2);
            sent = 2;
        } else if (c == kLF) {
            if (lfTranslation != EolTranslation::aetStrip) {
                line.PutChar(c);
                sent = 1;
            }
        } else if (c == kCR) {
            if (crTranslation != EolTranslation::aetStrip) {
                line.PutChar(c);
                sent = 1;
            }
        } else if (c == kCtrlZ) {
            // The end-of-file marker never goes on the line.
            if (SuppressCtrlZ(p))
                return SendResult::BlockDone;
        } else {
            line.PutChar(c);
            sent = 1;
        }
        p.bytesTransferred += sent;
        const int64_t remaining = p.bytesRemaining - sent;
        // Clamped so translations that add bytes never drive the count below zero.
        p.bytesRemaining = remaining > 0 ? remaining : 0;

        // The line pause is owed only after eolChar, and only when a line delay is set; the
        // character delay follows every character.
        linePausePending = c == eolChar && lineDelay > 0;
        if (linePausePending || charDelay > 0) {
            // The pause comes after this character on the line, not in our buffer before it.
            state = AsciiState::taLineDrain;
            ArmTimeout(p, p.transmitTimeout);
            line.ArmStatusTrigger(p.outputSentTrigger, 0);
            return SendResult::Paused;
        }
    }
    return SendResult::BlockDone;
}

bool AsciiEngine::PauseAfterSent(ProtocolData& p)
{
    int pauseTotal = 0;
    // The line pause comes first; if it must go to the timer, the call returns false and resumes
    // in taSendDelay.
    if (linePausePending && !Pause(p, lineDelay, lineDelayTicks, pauseTotal))
        return false;
    linePausePending = false;
    return charDelay <= 0 || Pause(p, charDelay, charDelayTicks, pauseTotal);
}

void AsciiEngine::TransmitStep(ProtocolData& p, unsigned message, TriggerHandle handle)
{
    if (state == AsciiState::taDone)
        return;
    // An abort flushes unsent output and drops straight into taFinished in the loop below.
    if (CheckAbort(p, message, handle, false) != StepAbort::None) {
        p.line->FlushOutBuffer();
        state = AsciiState::taFinished;
        p.forceStatus = false;
    }
    CheckStatus(p, handle, true);

    EngineLine& line = *p.line;
    for (;;) {
        switch (state) {
        case AsciiState::taInitial:
            UpcasePathIfSet(p);
            MsgLog(p, ProtocolLog::TransmitStart);
            // The clock starts whether or not opening the file for reading succeeded.
            p.prepareReading(p);
            if (p.error != ProtocolError::ecOK) {
                state = AsciiState::taFinished;
            } else {
                state = AsciiState::taGetBlock;
                ArmTimeout(p, p.transmitTimeout);
            }
            StartClock(p);
            break;

        case AsciiState::taGetBlock: {
            // In: the room asked for; out: the bytes actually read. Zero bytes ends the transfer.
            uint32_t size = p.blockLength;
            p.lastBlock = p.readProtocolBlock(p, buffer.data(), size);
            if (p.error != ProtocolError::ecOK || size == 0) {
                state = AsciiState::taFinished;
                break;
            }
            blockSize = size;
            sendIndex = 0;
            state = AsciiState::taWaitFreeSpace;
            ArmTimeout(p, p.transmitTimeout);
            line.ArmStatusTrigger(p.outBuffFreeTrigger, static_cast<int>(p.blockLength) + 1);
            break;
        }

        // Waiting states move only on their own trigger; any other call leaves them waiting.
        case AsciiState::taWaitFreeSpace:
            if (handle != 0 && handle == p.outBuffFreeTrigger)
                state = AsciiState::taSendBlock;
            else if (handle != 0 && handle == p.timeoutTrigger)
                state = AsciiState::taFinished;   // no error: the status stays as it was
            break;

        case AsciiState::taSendBlock:
            if (SendLoop(p) == SendResult::BlockDone) {
                ++p.blockNumber;
                p.fileOffset += p.blockLength;
                if (p.lastBlock) {
                    state = AsciiState::taFinishDrain;
                    ArmTimeout(p, p.transmitTimeout);
                    // After the last block, end of file is reported only once the output buffer
                    // has drained.
                    line.ArmStatusTrigger(p.outBuffUsedTrigger, 0);
                } else {
                    state = AsciiState::taGetBlock;
                }
                UpdateElapsed(p);
                p.forceStatus = true;
            }
            break;

        case AsciiState::taLineDrain:
            if (handle != 0 && handle == p.outputSentTrigger) {
                // A pause that went to the timer has already set taSendDelay.
                if (PauseAfterSent(p))
                    state = AsciiState::taSendBlock;
            } else if (handle != 0 && handle == p.timeoutTrigger) {
                RecordProtocolError(p, ProtocolError::ecTimeout);
                state = AsciiState::taFinished;
            }
            break;

        case AsciiState::taSendDelay:
            if (handle != 0 && handle == p.timeoutTrigger)
                state = AsciiState::taSendBlock;
            break;

        case AsciiState::taFinishDrain:
            if (handle != 0 && handle == p.outBuffUsedTrigger) {
                p.status = ProtocolStatus::psEndFile;
                state = AsciiState::taFinished;
            } else if (handle != 0 && handle == p.timeoutTrigger) {
                RecordProtocolError(p, ProtocolError::ecTimeout);
                state = AsciiState::taFinished;
            }
            break;

        case AsciiState::taFinished:
            if (p.error != ProtocolError::ecOK)
                line.FlushInBuffer();
            p.finishReading(p);
            MsgLog(p, p.error == ProtocolError::ecOK ? ProtocolLog::TransmitOk : ProtocolLog::TransmitFail);
            ShowLastStatus(p);
            SignalFinish(p);
            state = AsciiState::taDone;
            break;

        default:   // taDone and the receive states
            return;
        }

        // The event is consumed by the first state; later states in this call see none, and only
        // states that need no event are run on.
        handle = 0;
        message = 0;
        switch (state) {
        case AsciiState::taInitial:
        case AsciiState::taGetBlock:
        case AsciiState::taSendBlock:
        case AsciiState::taFinished:
            continue;
        default:
            return;
        }
    }
}

// --- receive -----------------------------------------------------------------------------------

void AsciiEngine::PrepareReceive(ProtocolData& p)
{
    // Receiving reads the line, so input is no longer dropped as it is while sending.
    p.line->SetDropInput(false);
    state = AsciiState::raInitial;
    eofFlag = false;
    endOfDataAsked = false;
    ResetStatus(p);
    ShowFirstStatus(p);
    p.error = ProtocolError::ecOK;
    p.forceStatus = false;
}

void AsciiEngine::Store(ProtocolData& p, char c)
{
    buffer[p.blockIndex++] = c;
}

bool AsciiEngine::Collect(ProtocolData& p)
{
    EngineLine& line = *p.line;
    bool took = false;
    bool complete = false;
    char c = 0;
    // Stops at Ctrl-Z, a full block, or when no character is waiting.
    while (!complete && p.blockIndex < p.blockLength && line.GetChar(c)) {
        took = true;
        // The clock starts at the first character received, not when the receive was prepared.
        if (p.timerPending) {
            p.timerPending = false;
            StartClock(p);
        }
        if (c == kLF) {
            if (lfTranslation == EolTranslation::aetAddCRBefore) {
                Store(p, kCR);
                Store(p, kLF);
            } else if (lfTranslation != EolTranslation::aetStrip) {
                Store(p, kLF);
            }
        } else if (c == kCR) {
            if (crTranslation == EolTranslation::aetAddLFAfter) {
                Store(p, kCR);
                Store(p, kLF);
            } else if (crTranslation != EolTranslation::aetStrip) {
                Store(p, kCR);
            }
        } else if (c == kCtrlZ) {
            if (!SuppressCtrlZ(p))
                Store(p, c);
            // Ctrl-Z ends the block whether or not it is stored.
            complete = true;
        } else {
            Store(p, c);
        }
    }
    // A machine that punches slowly or pauses is not cut off while it is still sending.
    if (took)
        ArmTimeout(p, p.eofTimeout);
    return complete || p.blockIndex >= p.blockLength;
}

void AsciiEngine::ReceiveStep(ProtocolData& p, unsigned message, TriggerHandle handle)
{
    if (state == AsciiState::raDone)
        return;
    if (CheckAbort(p, message, handle, false) != StepAbort::None) {
        p.line->FlushOutBuffer();
        state = AsciiState::raFinished;
        p.forceStatus = false;
    }
    CheckStatus(p, handle, false);
    // Remembered across calls until the receive ends.
    if (message == PortMessage::ProtocolEndOfData)
        endOfDataAsked = true;

    EngineLine& line = *p.line;
    for (;;) {
        switch (state) {
        case AsciiState::raInitial: {
            // With no file opened, this ends directly, skipping raFinished and finishWriting.
            if (p.pathName.isEmpty()) {
                RecordProtocolError(p, ProtocolError::ecNoFilename);
                ShowLastStatus(p);
                SignalFinish(p);
                state = AsciiState::raDone;
                break;
            }
            UpcasePathIfSet(p);
            MsgLog(p, ProtocolLog::ReceiveStart);
            QString name = p.pathName;
            if (!MsgAcceptFile(p, name)) {
                // A refused file ends the receive (finish with ProtocolError::ecFileRejected) instead of
                // leaving it waiting for an event that changes nothing.
                p.status = ProtocolStatus::psFileRejected;
                line.FlushOutBuffer();
                state = AsciiState::raFinished;
                break;
            }
            // An empty name from MsgAcceptFile keeps the original path.
            if (!name.isEmpty())
                p.pathName = name;
            p.prepareWriting(p);
            if (p.error != ProtocolError::ecOK || p.status == ProtocolStatus::psCantWriteFile) {
                line.FlushOutBuffer();
                state = AsciiState::raFinished;
                break;
            }
            state = AsciiState::raCollectBlock;
            p.fileOffset = 0;
            // Receive counts blocks from 1; transmit starts at 0.
            p.blockNumber = 1;
            p.blockIndex = 0;
            p.forceStatus = true;
            ArmTimeout(p, p.eofTimeout);
            // Tells Collect to start the clock at the first character.
            p.timerPending = true;
            break;
        }

        case AsciiState::raCollectBlock:
            if (handle != 0 && handle == p.timeoutTrigger) {
                eofFlag = true;   // the line has been quiet for the end-of-file time
                state = AsciiState::raProcessBlock;
            } else if (handle == 0 && Collect(p)) {
                state = AsciiState::raProcessBlock;
            } else if (endOfDataAsked) {
                // Ended by the operator: what has come is written as the silence would have.
                eofFlag = true;
                state = AsciiState::raProcessBlock;
            }
            break;

        case AsciiState::raProcessBlock: {
            // Data after a stored Ctrl-Z is dropped. Example: 10 bytes with the marker at index 6:
            // 7 are written and the file ends.
            uint32_t count = p.blockIndex;
            for (uint32_t i = 0; i < p.blockIndex; ++i) {
                if (buffer[i] == kCtrlZ) {
                    count = i + 1;   // the marker stays in the data
                    eofFlag = true;
                    break;
                }
            }
            p.bytesTransferred += count;
            UpdateElapsed(p);
            // A failed write ends the receive.
            if (p.writeProtocolBlock(p, buffer.data(), count) == BlockWrite::Written) {
                p.fileOffset += count;
                ArmTimeout(p, p.eofTimeout);
                p.forceStatus = true;
                p.blockIndex = 0;
                state = eofFlag ? AsciiState::raFinished : AsciiState::raCollectBlock;
            } else {
                state = AsciiState::raFinished;
            }
            break;
        }

        case AsciiState::raFinished: {
            p.finishWriting(p);
            // Error gives ReceiveFail, a rejected or unwritable file ReceiveSkip, anything else
            // ReceiveOk.
            uint16_t log = ProtocolLog::ReceiveOk;
            if (p.error != ProtocolError::ecOK)
                log = ProtocolLog::ReceiveFail;
            else if (p.status == ProtocolStatus::psFileRejected || p.status == ProtocolStatus::psCantWriteFile)
                log = ProtocolLog::ReceiveSkip;
            MsgLog(p, log);
            ShowLastStatus(p);
            SignalFinish(p);
            state = AsciiState::raDone;
            break;
        }

        default:   // raDone and the transmit states
            return;
        }

        handle = 0;
        message = 0;
        switch (state) {
        case AsciiState::raCollectBlock:
            // Collection goes on in this call only while characters wait or end of data was asked;
            // otherwise the next event resumes it.
            if (!line.CharReady() && !endOfDataAsked)
                return;
            continue;
        case AsciiState::raProcessBlock:
        case AsciiState::raFinished:
            continue;
        default:
            return;
        }
    }
}

} // namespace tessel
