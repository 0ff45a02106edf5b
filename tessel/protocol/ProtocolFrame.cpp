#include "tessel/protocol/ProtocolFrame.h"

#include "tessel/protocol/ProtocolEngine.h"
#include "tessel/protocol/ProtocolFiles.h"

#include <QtGlobal>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace tessel {

namespace {

int64_t MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RemoveTrigger(ProtocolData& p, TriggerHandle& handle)
{
    if (handle != 0 && p.line)
        p.line->RemoveTrigger(handle);
    handle = 0;
}

// Ends the transfer before any step could: the engine never reached its finished state.
void FinishEarly(ProtocolData& p, int code)
{
    RecordProtocolError(p, code);
    SignalFinish(p);
}

} // namespace

void StartProtocol(ProtocolData& p, ProtocolKind type, StepProc step, PrepareProc prepare)
{
    std::lock_guard<std::recursive_mutex> hold(p.lock);
    p.protocolType = type;
    p.step = step;
    p.searchPending = true;
    p.running = true;

    if (!p.line || !p.line->IsOpen()) {
        FinishEarly(p, ProtocolError::ecNotOpen);
        return;
    }

    EngineLine& line = *p.line;
    p.timeoutTrigger = line.AddTimerTrigger();
    p.statusTrigger = line.AddTimerTrigger();
    p.outBuffFreeTrigger = line.AddStatusTrigger(StatusTriggerKind::OutBuffFree);
    p.outBuffUsedTrigger = line.AddStatusTrigger(StatusTriggerKind::OutBuffUsed);
    p.outputSentTrigger = line.AddStatusTrigger(StatusTriggerKind::OutputSent);
    p.modemTrigger = line.AddStatusTrigger(StatusTriggerKind::ModemChange);
    if (!p.timeoutTrigger || !p.statusTrigger || !p.outBuffFreeTrigger || !p.outBuffUsedTrigger
        || !p.outputSentTrigger) {
        FinishEarly(p, ProtocolError::ecNoMoreTriggers);
        return;
    }

    // The step is registered before the first step arms any trigger: a trigger that fires at
    // once must find it. Its events wait on the record lock until the start is done.
    ProtocolData* record = &p;
    line.RegisterStepFunction([record](unsigned message, TriggerHandle handle) {
        RunStep(*record, message, handle);
    });

    (p.engine->*prepare)(p);
    if (p.error != ProtocolError::ecOK) {
        SignalFinish(p);
        return;
    }

    (p.engine->*step)(p, 0, 0);
    // A first step that ended the transfer (an error, or an empty file) has finished it already.
    if (p.error != ProtocolError::ecOK || !p.running)
        return;

    line.ArmTimer(p.statusTrigger, p.statusInterval);

    if (p.options & ProtocolOption::AbortNoCarrier) {
        if (!line.DCD()) {
            // Let the engine end through its finished state, so the file is closed and the last
            // status and the finish are raised once.
            RecordProtocolError(p, ProtocolError::ecAbortNoCarrier);
            (p.engine->*step)(p, PortMessage::TriggerStatus, p.modemTrigger);
            return;
        }
        line.ArmStatusTrigger(p.modemTrigger, ModemLine::DCD);
    }

    // Characters that were waiting before the step was registered raise no event of their own:
    // the upload starts its receive only once the machine's first byte is there.
    if (p.running && line.CharReady())
        RunStep(p, PortMessage::TriggerAvail, 0);
}

void StopProtocol(ProtocolData& p)
{
    std::lock_guard<std::recursive_mutex> hold(p.lock);
    RemoveTrigger(p, p.timeoutTrigger);
    RemoveTrigger(p, p.statusTrigger);
    RemoveTrigger(p, p.outBuffFreeTrigger);
    RemoveTrigger(p, p.outBuffUsedTrigger);
    RemoveTrigger(p, p.outputSentTrigger);
    RemoveTrigger(p, p.modemTrigger);
    if (p.line)
        p.line->RegisterStepFunction({});
    p.searchActive = false;
    p.searchResults.clear();
    if (p.workFile >= 0) {
        ::close(p.workFile);
        p.workFile = -1;
    }
    p.fileOpen = false;
    p.fileBuffer.reset();
    p.running = false;
}

int FinishCode(int status, int error)
{
    if (error != ProtocolError::ecOK)
        return error;
    switch (status) {
    case ProtocolStatus::psFileRejected: return ProtocolError::ecFileRejected;
    case ProtocolStatus::psCantWriteFile: return ProtocolError::ecCantWriteFile;
    case ProtocolStatus::psTimeout: return ProtocolError::ecTimeout;
    case ProtocolStatus::psProtocolError: return ProtocolError::ecProtocolError;
    case ProtocolStatus::psCancelRequested: return ProtocolError::ecCancelRequested;
    case ProtocolStatus::psSequenceError: return ProtocolError::ecSequenceError;
    case ProtocolStatus::psAbortNoCarrier: return ProtocolError::ecAbortNoCarrier;
    default: return ProtocolError::ecOK;
    }
}

void SignalFinish(ProtocolData& p)
{
    std::lock_guard<std::recursive_mutex> hold(p.lock);
    StopProtocol(p);
    const int code = FinishCode(p.status, p.error);
    p.error = code;
    if (p.finishHook)
        p.finishHook(code);
}

void RunStep(ProtocolData& p, unsigned message, TriggerHandle handle)
{
    std::lock_guard<std::recursive_mutex> hold(p.lock);
    // An event that waited for the lock while the transfer ended belongs to no transfer.
    if (!p.engine || !p.step || !p.running)
        return;
    if (message == PortMessage::TriggerAvail)
        handle = 0;
    (p.engine->*p.step)(p, message, handle);
}

bool BeginTransmit(ProtocolData& p)
{
    p.searchPending = true;
    ResetStatus(p);
    ShowFirstStatus(p);
    QString name;
    if (!MsgNextFile(p, name)) {
        // A next-file handler that names nothing has recorded no error of its own.
        if (p.error == ProtocolError::ecOK)
            RecordProtocolError(p, ProtocolError::ecNoMatchingFiles);
        ShowLastStatus(p);
        return false;
    }
    p.pathName = name;
    return true;
}

StepAbort CheckAbort(ProtocolData& p, unsigned message, TriggerHandle handle, bool requireCarrierDown)
{
    if (message == PortMessage::ProtocolCancel) {
        p.status = ProtocolStatus::psCancelRequested;
        return StepAbort::Cancel;
    }
    if (handle != 0 && handle == p.modemTrigger) {
        if (requireCarrierDown && p.line && p.line->DCD())
            return StepAbort::None;
        p.status = ProtocolStatus::psAbortNoCarrier;
        return StepAbort::CarrierLost;
    }
    return StepAbort::None;
}

void CheckStatus(ProtocolData& p, TriggerHandle handle, bool refreshElapsed)
{
    if (p.statusTrigger == 0 || !p.line)
        return;
    if (handle != p.statusTrigger && !p.forceStatus)
        return;
    if (refreshElapsed)
        UpdateElapsed(p);
    if (p.line->TimerTicksLeft(p.statusTrigger) <= 0) {
        MsgStatus(p, 0);
        p.line->ArmTimer(p.statusTrigger, p.statusInterval);
        p.forceStatus = false;
    }
}

void ResetStatus(ProtocolData& p)
{
    if (p.inProgress == 0) {
        p.fileLength = 0;
        p.bytesRemaining = 0;
    }
    p.bytesTransferred = 0;
    p.blockNumber = 0;
    p.elapsedTicks = 0;
    p.blockErrors = 0;
    p.totalErrors = 0;
    p.status = ProtocolStatus::psOK;
    p.error = ProtocolError::ecOK;
}

void ShowFirstStatus(ProtocolData& p)
{
    const uint16_t options = p.inProgress == 0 ? StatusOption::FirstCall : 0;
    MsgStatus(p, options);
    ++p.inProgress;
}

void ShowLastStatus(ProtocolData& p)
{
    if (p.inProgress > 0)
        --p.inProgress;
    const uint16_t options = p.inProgress == 0 ? StatusOption::LastCall : 0;
    MsgStatus(p, options);
}

void RecordProtocolError(ProtocolData& p, int code)
{
    // The handler sees the new code while ProtocolError still holds the previous one.
    if (p.errorHook)
        p.errorHook(code);
    p.error = code;
}

void MsgStatus(ProtocolData& p, uint16_t options)
{
    if (p.statusHook)
        p.statusHook(options);
}

void MsgLog(ProtocolData& p, uint16_t log)
{
    if (p.logHook)
        p.logHook(log);
}

bool MsgNextFile(ProtocolData& p, QString& name)
{
    if (p.nextFileHook)
        return p.nextFileHook(name);
    return NextFileMask(p, name);
}

bool MsgAcceptFile(ProtocolData& p, QString& name)
{
    if (p.acceptFileHook)
        return p.acceptFileHook(name);
    return true;
}

int64_t GetBytesTransferred(const ProtocolData& p)
{
    if (!p.line)
        return 0;
    const int64_t counter = p.bytesTransferred;
    const int64_t used = p.line->OutBuffUsed();
    const int64_t blockLength = p.blockLength;
    if (used < blockLength)
        return counter;
    // What still waits in the output buffer has not been transferred, less the block overhead
    // (start, number and check bytes) that the counter never held.
    const int64_t overheadBytes = blockLength == 0 ? 0 : (used / blockLength) * p.overhead;
    const int64_t result = counter - (used - overheadBytes);
    return result > 0 ? result : 0;
}

int64_t GetBytesRemaining(const ProtocolData& p)
{
    const int64_t remaining = p.fileLength - GetBytesTransferred(p);
    return remaining > 0 ? remaining : 0;
}

void StartClock(ProtocolData& p)
{
    p.clockStartMs = MonotonicMs();
    p.clockEndMs = p.clockStartMs;
}

void UpdateElapsed(ProtocolData& p)
{
    p.clockEndMs = MonotonicMs();
    p.elapsedTicks = static_cast<int32_t>((p.clockEndMs - p.clockStartMs) / kMsPerTick);
}

void UpcasePathIfSet(ProtocolData& p)
{
#ifdef Q_OS_WIN
    if (p.upcaseFileNames)
        p.pathName = p.pathName.toUpper();
#else
    (void)p;   // a case-sensitive file system would open another file
#endif
}

void SetDefaultFileHooks(ProtocolData& p)
{
    p.prepareReading = PrepareReading;
    p.readProtocolBlock = ReadProtocolBlock;
    p.finishReading = FinishReading;
    p.prepareWriting = PrepareWriting;
    p.writeProtocolBlock = WriteProtocolBlock;
    p.finishWriting = FinishWriting;
}

void InlinePause(ProtocolData& p, int ms)
{
    if (p.inlinePause)
        p.inlinePause(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace tessel
