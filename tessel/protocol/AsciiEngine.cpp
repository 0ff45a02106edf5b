#include "tessel/protocol/AsciiEngine.h"

#include "tessel/protocol/ProtocolFrame.h"

namespace tessel {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

bool SuppressCtrlZ(const TProtocolData& p) { return (p.options & apAsciiSuppressCtrlZ) != 0; }

void ArmTimeout(TProtocolData& p, int ticks)
{
    p.port->SetTimerTrigger(p.timeoutTrigger, ticks, true);
}

} // namespace

int AsciiEngine::Init(TProtocolData& p)
{
    if (p.port && p.port->OutSize < kMinOutSize)
        return ecOutputBufferTooSmall;
    eofFlag = false;
    charDelay = lineDelay = 0;
    charDelayTicks = lineDelayTicks = 0;
    inlineDelayLimit = kInlineDelayLimitMs;
    sendIndex = 0;
    crTranslation = lfTranslation = aetNone;
    eolChar = kCR;
    state = TAsciiState::taInitial;
    p.blockLength = kBlockLength;
    p.blockCheckMethod = bcmNone;
    p.eofTimeout = kDefAsciiEOFTimeout;
    p.protocolType = ptAscii;
    apSetDefaultFileHooks(p);
    return ecOK;
}

void AsciiEngine::Release(TProtocolData&) {}

int AsciiEngine::SetSetting(TProtocolData& p, EngineSetting setting, int value)
{
    switch (setting) {
    case EngineSetting::AsciiCharDelay:
        charDelay = value;
        charDelayTicks = MsToTicks(value);
        return ecOK;
    case EngineSetting::AsciiLineDelay:
        lineDelay = value;
        lineDelayTicks = MsToTicks(value);
        return ecOK;
    case EngineSetting::AsciiEOLChar:
        eolChar = static_cast<char>(value);
        return ecOK;
    case EngineSetting::AsciiCRTranslation:
        crTranslation = value;
        return ecOK;
    case EngineSetting::AsciiLFTranslation:
        lfTranslation = value;
        return ecOK;
    case EngineSetting::AsciiEOFTimeout:
        p.eofTimeout = value;
        return ecOK;
    default:
        return ecBadProtocolFunction;
    }
}

// --- transmit --------------------------------------------------------------------------------

void AsciiEngine::PrepareTransmit(TProtocolData& p)
{
    if (!apBeginTransmit(p))
        return;
    eofFlag = false;
    p.blockNumber = 0;
    p.forceStatus = true;
    state = TAsciiState::taInitial;
    p.error = ecOK;
    p.lastBlock = false;
}

bool AsciiEngine::Pause(TProtocolData& p, int ms, int ticks, int& total)
{
    // Short pauses are kept in the step; anything longer frees the dispatch thread.
    if (total + ms < inlineDelayLimit) {
        apInlinePause(p, ms);
        total += ms;
        return true;
    }
    ArmTimeout(p, ticks);
    state = TAsciiState::taSendDelay;
    return false;
}

AsciiEngine::SendResult AsciiEngine::SendLoop(TProtocolData& p)
{
    ComPort& port = *p.port;
    int pauseTotal = 0;
    while (sendIndex < blockSize) {
        const char c = buffer[sendIndex];
        const bool pair = (c == kLF && lfTranslation == aetAddCRBefore) || (c == kCR && crTranslation == aetAddLFAfter);
        if (port.OutBuffFree() < (pair ? 2 : 1)) {
            // Translations can make a block longer than the room we waited for: wait again
            // rather than lose characters.
            ArmTimeout(p, p.transmitTimeout);
            port.SetStatusTrigger(p.outBuffFreeTrigger, static_cast<int>(p.blockLength) + 1, true);
            state = TAsciiState::taWaitFreeSpace;
            return SendResult::WaitRoom;
        }
        ++sendIndex;

        int sent = 0;
        if (pair) {
            port.PutString(QByteArray("\r\n"));
            sent = 2;
        } else if (c == kLF) {
            if (lfTranslation != aetStrip) {
                port.PutChar(c);
                sent = 1;
            }
        } else if (c == kCR) {
            if (crTranslation != aetStrip) {
                port.PutChar(c);
                sent = 1;
            }
        } else if (c == kCtrlZ) {
            // The end-of-file marker never goes on the line.
            if (SuppressCtrlZ(p))
                return SendResult::BlockDone;
        } else {
            port.PutChar(c);
            sent = 1;
        }
        p.bytesTransferred += sent;
        const int64_t remaining = p.bytesRemaining - sent;
        p.bytesRemaining = remaining > 0 ? remaining : 0;

        if (c == eolChar && lineDelay > 0 && !Pause(p, lineDelay, lineDelayTicks, pauseTotal))
            return SendResult::Paused;
        if (charDelay > 0 && !Pause(p, charDelay, charDelayTicks, pauseTotal))
            return SendResult::Paused;
    }
    return SendResult::BlockDone;
}

void AsciiEngine::TransmitStep(TProtocolData& p, unsigned message, TriggerHandle handle)
{
    if (state == TAsciiState::taDone)
        return;
    if (apCheckAbort(p, message, handle, false) != StepAbort::None) {
        p.port->FlushOutBuffer();
        state = TAsciiState::taFinished;
        p.forceStatus = false;
    }
    apCheckStatus(p, handle, true);

    ComPort& port = *p.port;
    for (;;) {
        switch (state) {
        case TAsciiState::taInitial:
            apUpcasePathIfSet(p);
            apMsgLog(p, lfTransmitStart);
            p.prepareReading(p);
            if (p.error != ecOK) {
                state = TAsciiState::taFinished;
            } else {
                state = TAsciiState::taGetBlock;
                ArmTimeout(p, p.transmitTimeout);
            }
            apStartClock(p);
            break;

        case TAsciiState::taGetBlock: {
            uint32_t size = p.blockLength;
            p.lastBlock = p.readProtocolBlock(p, buffer.data(), size);
            if (p.error != ecOK || size == 0) {
                state = TAsciiState::taFinished;
                break;
            }
            blockSize = size;
            sendIndex = 0;
            state = TAsciiState::taWaitFreeSpace;
            ArmTimeout(p, p.transmitTimeout);
            port.SetStatusTrigger(p.outBuffFreeTrigger, static_cast<int>(p.blockLength) + 1, true);
            break;
        }

        case TAsciiState::taWaitFreeSpace:
            if (handle != 0 && handle == p.outBuffFreeTrigger)
                state = TAsciiState::taSendBlock;
            else if (handle != 0 && handle == p.timeoutTrigger)
                state = TAsciiState::taFinished;   // no error: the status stays as it was
            break;

        case TAsciiState::taSendBlock:
            if (SendLoop(p) == SendResult::BlockDone) {
                ++p.blockNumber;
                p.fileOffset += p.blockLength;
                if (p.lastBlock) {
                    state = TAsciiState::taFinishDrain;
                    ArmTimeout(p, p.transmitTimeout);
                    port.SetStatusTrigger(p.outBuffUsedTrigger, 0, true);
                } else {
                    state = TAsciiState::taGetBlock;
                }
                apUpdateElapsed(p);
                p.forceStatus = true;
            }
            break;

        case TAsciiState::taSendDelay:
            if (handle != 0 && handle == p.timeoutTrigger)
                state = TAsciiState::taSendBlock;
            break;

        case TAsciiState::taFinishDrain:
            if (handle != 0 && handle == p.outBuffUsedTrigger) {
                p.status = psEndFile;
                state = TAsciiState::taFinished;
            } else if (handle != 0 && handle == p.timeoutTrigger) {
                apProtocolError(p, ecTimeout);
                state = TAsciiState::taFinished;
            }
            break;

        case TAsciiState::taFinished:
            if (p.error != ecOK)
                port.FlushInBuffer();
            p.finishReading(p);
            apMsgLog(p, p.error == ecOK ? lfTransmitOk : lfTransmitFail);
            apShowLastStatus(p);
            apSignalFinish(p);
            state = TAsciiState::taDone;
            break;

        default:   // taDone and the receive states
            return;
        }

        handle = 0;
        message = 0;
        switch (state) {
        case TAsciiState::taInitial:
        case TAsciiState::taGetBlock:
        case TAsciiState::taSendBlock:
        case TAsciiState::taFinished:
            continue;
        default:
            return;
        }
    }
}

// --- receive -----------------------------------------------------------------------------------

void AsciiEngine::PrepareReceive(TProtocolData& p)
{
    state = TAsciiState::raInitial;
    eofFlag = false;
    apResetStatus(p);
    apShowFirstStatus(p);
    p.error = ecOK;
    p.forceStatus = false;
}

void AsciiEngine::Store(TProtocolData& p, char c)
{
    buffer[p.blockIndex++] = c;
}

bool AsciiEngine::Collect(TProtocolData& p)
{
    ComPort& port = *p.port;
    bool took = false;
    bool complete = false;
    char c = 0;
    while (!complete && p.blockIndex < p.blockLength && port.GetChar(c)) {
        took = true;
        if (p.timerPending) {
            p.timerPending = false;
            apStartClock(p);
        }
        if (c == kLF) {
            if (lfTranslation == aetAddCRBefore) {
                Store(p, kCR);
                Store(p, kLF);
            } else if (lfTranslation != aetStrip) {
                Store(p, kLF);
            }
        } else if (c == kCR) {
            if (crTranslation == aetAddLFAfter) {
                Store(p, kCR);
                Store(p, kLF);
            } else if (crTranslation != aetStrip) {
                Store(p, kCR);
            }
        } else if (c == kCtrlZ) {
            if (!SuppressCtrlZ(p))
                Store(p, c);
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

void AsciiEngine::ReceiveStep(TProtocolData& p, unsigned message, TriggerHandle handle)
{
    if (state == TAsciiState::raDone)
        return;
    if (apCheckAbort(p, message, handle, false) != StepAbort::None) {
        p.port->FlushOutBuffer();
        state = TAsciiState::raFinished;
        p.forceStatus = false;
    }
    apCheckStatus(p, handle, false);

    ComPort& port = *p.port;
    for (;;) {
        switch (state) {
        case TAsciiState::raInitial: {
            if (p.pathName.isEmpty()) {
                apProtocolError(p, ecNoFilename);
                apShowLastStatus(p);
                apSignalFinish(p);
                state = TAsciiState::raDone;
                break;
            }
            apUpcasePathIfSet(p);
            apMsgLog(p, lfReceiveStart);
            QString name = p.pathName;
            if (!apMsgAcceptFile(p, name)) {
                // A refused file ends the receive (finish with ecFileRejected) instead of
                // leaving it waiting for an event that changes nothing.
                p.status = psFileRejected;
                port.FlushOutBuffer();
                state = TAsciiState::raFinished;
                break;
            }
            if (!name.isEmpty())
                p.pathName = name;
            p.prepareWriting(p);
            if (p.error != ecOK || p.status == psCantWriteFile) {
                port.FlushOutBuffer();
                state = TAsciiState::raFinished;
                break;
            }
            state = TAsciiState::raCollectBlock;
            p.fileOffset = 0;
            p.blockNumber = 1;
            p.blockIndex = 0;
            p.forceStatus = true;
            ArmTimeout(p, p.eofTimeout);
            p.timerPending = true;
            break;
        }

        case TAsciiState::raCollectBlock:
            if (handle != 0 && handle == p.timeoutTrigger) {
                eofFlag = true;   // the line has been quiet for the end-of-file time
                state = TAsciiState::raProcessBlock;
            } else if (handle == 0 && Collect(p)) {
                state = TAsciiState::raProcessBlock;
            }
            break;

        case TAsciiState::raProcessBlock: {
            uint32_t count = p.blockIndex;
            for (uint32_t i = 0; i < p.blockIndex; ++i) {
                if (buffer[i] == kCtrlZ) {
                    count = i + 1;   // the marker stays in the data
                    eofFlag = true;
                    break;
                }
            }
            p.bytesTransferred += count;
            apUpdateElapsed(p);
            if (!p.writeProtocolBlock(p, buffer.data(), count)) {
                p.fileOffset += count;
                ArmTimeout(p, p.eofTimeout);
                p.forceStatus = true;
                p.blockIndex = 0;
                state = eofFlag ? TAsciiState::raFinished : TAsciiState::raCollectBlock;
            } else {
                state = TAsciiState::raFinished;
            }
            break;
        }

        case TAsciiState::raFinished: {
            p.finishWriting(p);
            uint16_t log = lfReceiveOk;
            if (p.error != ecOK)
                log = lfReceiveFail;
            else if (p.status == psFileRejected || p.status == psCantWriteFile)
                log = lfReceiveSkip;
            apMsgLog(p, log);
            apShowLastStatus(p);
            apSignalFinish(p);
            state = TAsciiState::raDone;
            break;
        }

        default:   // raDone and the transmit states
            return;
        }

        handle = 0;
        message = 0;
        switch (state) {
        case TAsciiState::raCollectBlock:
            if (!port.CharReady())
                return;
            continue;
        case TAsciiState::raProcessBlock:
        case TAsciiState::raFinished:
            continue;
        default:
            return;
        }
    }
}

} // namespace tessel
