/*
 * ProtocolComponent owns one protocol engine and the ProtocolData record a transfer runs on, and
 * links them to a serial line and to the owner's thread. Callers on the owner thread start, cancel
 * and configure transfers. Engine steps run where the line calls them and report back through
 * hooks in the record, which post or send closures to the owner thread through sentEvents. Every
 * change to the record takes its recursive mutex through LockRecord. Engine settings are also kept
 * here, so an engine chosen later by SetProtocolType receives them.
 */
#include "tessel/protocol/ProtocolComponent.h"

#include "tessel/platform/serial/ComPort.h"
#include "tessel/protocol/ComPortEngineLine.h"
#include "tessel/protocol/ProtocolFiles.h"
#include "tessel/protocol/ProtocolFrame.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <thread>

namespace tessel {

using Lock = std::unique_lock<std::recursive_mutex>;

// sentEvents is a child object used only as the target of queued calls to the owner thread, which
// lets LockRecord deliver just those calls.
ProtocolComponent::ProtocolComponent(QObject* parent)
    : QObject(parent), sentEvents(new QObject(this)), data(std::make_unique<ProtocolData>())
{
    InstallHooks();
}

// A caller off the owner thread, or one that gets the lock at once, simply blocks; the recursive
// mutex also succeeds when this thread already holds it. The owner thread must not block, because
// a step holding the lock may be waiting in SendToOwner for a call queued to sentEvents. So it
// delivers those calls and retries every 200 microseconds.
std::unique_lock<std::recursive_mutex> ProtocolComponent::LockRecord() const
{
    Lock hold(data->lock, std::try_to_lock);
    if (hold.owns_lock() || QThread::currentThread() != thread()) {
        if (!hold.owns_lock())
            hold.lock();
        return hold;
    }
    // A step may hold the lock while it waits for us to take its event: take it.
    while (!hold.try_lock()) {
        QCoreApplication::sendPostedEvents(sentEvents, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return hold;
}

// The record is torn down under the lock: a running transfer is stopped, the engine is released,
// and engine and step are cleared so a late event has nothing to drive. The engine object is
// destroyed only after the lock is let go, and the port notifier is removed last.
ProtocolComponent::~ProtocolComponent()
{
    {
        Lock hold = LockRecord();
        if (data->running)
            StopProtocol(*data);
        if (engine)
            engine->Release(*data);
        data->engine = nullptr;
        data->step = nullptr;
    }
    engine.reset();
    if (listeningTo)
        listeningTo->RemoveNotifier(this);
}

// On the owner thread fn runs at once. Anywhere else it is queued to sentEvents and the caller
// waits up to kEventWaitMs; false means no answer came in time, yet the queued fn may still run
// later. That is why the semaphore and the hooks' answer objects are shared pointers: they must
// outlive the caller that stopped waiting.
bool ProtocolComponent::SendToOwner(std::function<void()> fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return true;
    }
    auto done = std::make_shared<QSemaphore>(0);
    QMetaObject::invokeMethod(
        sentEvents, [fn = std::move(fn), done] {
            fn();
            done->release();
        },
        Qt::QueuedConnection);
    // An owner thread that does not answer in time costs this event, never the transfer.
    return done->tryAcquire(1, kEventWaitMs);
}

// Works like SendToOwner without waiting: off the owner thread, fn runs whenever the owner's event
// loop reaches it.
void ProtocolComponent::PostToOwner(std::function<void()> fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(sentEvents, std::move(fn), Qt::QueuedConnection);
}

void ProtocolComponent::InstallHooks()
{
    ProtocolData& p = *data;
    // Status and log need no answer, so the step does not wait for them: a step runs on the
    // port's thread, and while it waited for a busy window nothing read the line.
    p.statusHook = [this](uint16_t options) {
        // The handler is checked again when the closure runs, because it may be cleared while the
        // call sits in the queue.
        if (OnProtocolStatus)
            PostToOwner([this, options] { if (OnProtocolStatus) OnProtocolStatus(options); });
    };
    p.logHook = [this](uint16_t log) {
        if (OnProtocolLog)
            PostToOwner([this, log] { if (OnProtocolLog) OnProtocolLog(log); });
    };
    // An error does wait for the owner, up to kEventWaitMs, but whether the handler ran is not
    // passed back to the step.
    p.errorHook = [this](int code) {
        if (OnProtocolError)
            SendToOwner([this, code] { if (OnProtocolError) OnProtocolError(code); });
    };
    // With no handler, the next name comes from the search mask through NextFileMask. With a
    // handler, the file list ends (the hook returns false) on no answer in time, which leaves name
    // unchanged, or on an empty name.
    p.nextFileHook = [this](QString& name) {
        if (!OnProtocolNextFile)
            return NextFileMask(*data, name);
        auto answer = std::make_shared<QString>();
        if (!SendToOwner([this, answer] { if (OnProtocolNextFile) OnProtocolNextFile(*answer); }))
            return false;
        name = *answer;
        return !name.isEmpty();
    };
    p.acceptFileHook = [this](QString& name) {
        if (!OnProtocolAccept)
            return true;
        // The answer starts as accept under the offered name, so a handler that changes neither
        // part keeps the file as offered; changing the second part renames it.
        auto answer = std::make_shared<std::pair<bool, QString>>(true, name);
        if (!SendToOwner([this, answer] { if (OnProtocolAccept) OnProtocolAccept(answer->first, answer->second); }))
            return true;   // no answer: accepted, as Accept starts
        name = answer->second;
        return answer->first;
    };
    p.finishHook = [this](int code) {
        // Posted even on the owner thread: it arrives after the step that ended the transfer.
        QMetaObject::invokeMethod(
            this, [this, code] {
                // The notifier is dropped only if no new transfer has started since; the finish
                // handler runs either way.
                if (listeningTo && !data->running) {
                    listeningTo->RemoveNotifier(this);
                    listeningTo = nullptr;
                }
                if (OnProtocolFinish)
                    OnProtocolFinish(code);
            },
            Qt::QueuedConnection);
    };
}

// --- operations ------------------------------------------------------------------------------

int ProtocolComponent::Start(bool transmit)
{
    // With no protocol selected the call reports success and starts nothing; a missing line fails
    // before the record lock is taken.
    if (type == ProtocolKind::ptNoProtocol)
        return ProtocolError::ecOK;
    EngineLine* line = CurrentLine();
    if (!line)
        return ProtocolError::ecPortNotAssigned;
    Lock hold = LockRecord();
    if (!engine || data->running)
        return ProtocolError::ecBadProtocolFunction;   // one transfer at a time

    data->line = line;
    // The component listens to the port so that a closing port cancels the transfer. It registers
    // once per port and moves its registration when the port changes; a line from SetLine has no
    // port and leaves any earlier registration in place.
    if (port && listeningTo != port) {
        if (listeningTo)
            listeningTo->RemoveNotifier(this);
        port->AddNotifier(this, [this](PortNotification n) { OnPortNotification(n); });
        listeningTo = port;
    }
    // The flag keeps later Starts from reading the line's rate again for actualCPS.
    if (!cpsComputed) {
        cpsComputed = true;
        data->actualCPS = line->CharsPerSecond();
    }
    // The direction is chosen only by which pair of engine members is passed.
    if (transmit)
        StartProtocol(*data, type, &ProtocolEngine::TransmitStep, &ProtocolEngine::PrepareTransmit);
    else
        StartProtocol(*data, type, &ProtocolEngine::ReceiveStep, &ProtocolEngine::PrepareReceive);
    return ProtocolError::ecOK;
}

int ProtocolComponent::StartTransmit() { return Start(true); }
int ProtocolComponent::StartReceive() { return Start(false); }

// The cancel is handed to RunStep under the lock, on the calling thread, instead of waiting for a
// line event.
void ProtocolComponent::CancelProtocol()
{
    Lock hold = LockRecord();
    if (data->step && data->engine && InProgress())
        RunStep(*data, PortMessage::ProtocolCancel, 0);
}

// Ends only an ASCII receive in progress, and only once something has arrived: bytes counted, a
// block index past 0, or a character waiting on the line. Otherwise it returns false and sends
// nothing, so the receive keeps waiting.
bool ProtocolComponent::EndReceive()
{
    Lock hold = LockRecord();
    ProtocolData& p = *data;
    if (type != ProtocolKind::ptAscii || !p.engine || !p.running || !InProgress()
        || p.step != &ProtocolEngine::ReceiveStep)
        return false;
    const bool received = p.bytesTransferred > 0 || p.blockIndex > 0 || (p.line && p.line->CharReady());
    if (!received)
        return false;
    RunStep(p, PortMessage::ProtocolEndOfData, 0);
    return true;
}

void ProtocolComponent::OnPortNotification(PortNotification n)
{
    // Both the closing and the closed notice cancel; CancelProtocol does nothing once no step is
    // set.
    if ((n == PortNotification::Closing || n == PortNotification::Closed) && InProgress())
        CancelProtocol();
}

// --- type and engine settings ------------------------------------------------------------------

int ProtocolComponent::SetProtocolType(ProtocolKind newType)
{
    if (newType == type)
        return ProtocolError::ecOK;
    Lock hold = LockRecord();
    if (data->running)
        return ProtocolError::ecBadProtocolFunction;   // the engine is in use

    std::unique_ptr<ProtocolEngine> fresh;
    // The new engine is made and initialised before the old one is released, so a failing Init
    // leaves the previous engine and type in place. The record's line is refreshed first so that
    // Init sees the current line. With ptNoProtocol no engine is made and the old one is simply
    // released.
    if (newType != ProtocolKind::ptNoProtocol) {
        fresh = MakeProtocolEngine(newType);
        if (!fresh)
            return ProtocolError::ecBadProtocolFunction;
        data->line = CurrentLine();
        if (const int code = fresh->Init(*data))
            return code;   // the previous type stays selected
    }
    if (engine)
        engine->Release(*data);
    engine = std::move(fresh);
    data->engine = engine.get();
    // Clearing the step makes CancelProtocol a no-op until the next Start.
    data->step = nullptr;
    type = newType;
    if (!engine)
        data->protocolType = ProtocolKind::ptNoProtocol;
    ApplyKeptSettings();
    return ProtocolError::ecOK;
}

void ProtocolComponent::ApplyKeptSettings()
{
    if (!engine)
        return;
    // Each engine takes its own settings and refuses the others.
    engine->SetSetting(*data, EngineSetting::XYmodemBlockWait, keptBlockWait);
    engine->SetSetting(*data, EngineSetting::AsciiCharDelay, keptCharDelay);
    engine->SetSetting(*data, EngineSetting::AsciiLineDelay, keptLineDelay);
    // The cast keeps characters above 0x7F positive (128 to 255) instead of turning them into
    // negative ints.
    engine->SetSetting(*data, EngineSetting::AsciiEOLChar, static_cast<unsigned char>(keptEOLChar));
    engine->SetSetting(*data, EngineSetting::AsciiCRTranslation, static_cast<int>(keptCRTranslation));
    engine->SetSetting(*data, EngineSetting::AsciiLFTranslation, static_cast<int>(keptLFTranslation));
    engine->SetSetting(*data, EngineSetting::AsciiEOFTimeout, keptEOFTimeout);
}

void ProtocolComponent::SetXYmodemBlockWait(int ticks)
{
    Lock hold = LockRecord();
    // The value is kept even without an engine, so an engine chosen later receives it through
    // ApplyKeptSettings.
    keptBlockWait = ticks;
    if (engine)
        engine->SetSetting(*data, EngineSetting::XYmodemBlockWait, ticks);
}

void ProtocolComponent::SetAsciiCharDelay(int ms)
{
    Lock hold = LockRecord();
    keptCharDelay = ms;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiCharDelay, ms);
}

void ProtocolComponent::SetAsciiLineDelay(int ms)
{
    Lock hold = LockRecord();
    keptLineDelay = ms;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiLineDelay, ms);
}

void ProtocolComponent::SetAsciiEOLChar(char c)
{
    Lock hold = LockRecord();
    keptEOLChar = c;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiEOLChar, static_cast<unsigned char>(c));
}

void ProtocolComponent::SetAsciiCRTranslation(EolTranslation t)
{
    Lock hold = LockRecord();
    keptCRTranslation = t;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiCRTranslation, static_cast<int>(t));
}

void ProtocolComponent::SetAsciiLFTranslation(EolTranslation t)
{
    Lock hold = LockRecord();
    keptLFTranslation = t;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiLFTranslation, static_cast<int>(t));
}

void ProtocolComponent::SetAsciiEOFTimeout(int ticks)
{
    Lock hold = LockRecord();
    keptEOFTimeout = ticks;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiEOFTimeout, ticks);
}

bool ProtocolComponent::AsciiSuppressCtrlZ() const { return (data->options & ProtocolOption::AsciiSuppressCtrlZ) != 0; }

void ProtocolComponent::SetAsciiSuppressCtrlZ(bool on)
{
    Lock hold = LockRecord();
    // Only the AsciiSuppressCtrlZ bit changes; the other option bits stay as they are.
    data->options = on ? (data->options | ProtocolOption::AsciiSuppressCtrlZ) : (data->options & ~ProtocolOption::AsciiSuppressCtrlZ);
}

CheckMethod ProtocolComponent::BlockCheckMethod() const
{
    return data->blockCheckMethod.load();
}

void ProtocolComponent::SetBlockCheckMethod(CheckMethod method)
{
    // For plain and CRC XMODEM the check is part of the type, so changing it switches between
    // ptXmodem and ptXmodemCRC. With no protocol the method is stored in the record. Every other
    // type, the 1K ones included, ignores the request, as does any call during a transfer or with
    // the method already set.
    if (InProgress() || method == BlockCheckMethod())
        return;
    if (method == CheckMethod::bcmCrc16 && type == ProtocolKind::ptXmodem)
        SetProtocolType(ProtocolKind::ptXmodemCRC);
    else if (method == CheckMethod::bcmChecksum && type == ProtocolKind::ptXmodemCRC)
        SetProtocolType(ProtocolKind::ptXmodem);
    else if (type == ProtocolKind::ptNoProtocol)
        data->blockCheckMethod = method;
    // Otherwise the check belongs to the protocol (ASCII has none).
}

// --- plain properties ----------------------------------------------------------------------------

void ProtocolComponent::SetComPort(ComPort* comPort)
{
    Lock hold = LockRecord();
    // This is ignored while a transfer runs. A new adapter wraps the port and replaces any line
    // given by SetLine; the port notifier is left alone here and moved by the next Start.
    if (data->running)
        return;
    port = comPort;
    portLine = comPort ? std::make_unique<ComPortEngineLine>(comPort) : nullptr;
    ownLine = nullptr;
    data->line = CurrentLine();
}

void ProtocolComponent::SetLine(EngineLine* line)
{
    Lock hold = LockRecord();
    if (data->running)
        return;
    port = nullptr;
    portLine.reset();
    ownLine = line;
    data->line = line;
}

EngineLine* ProtocolComponent::CurrentLine() const
{
    // A port, when one is set, wins over a line from SetLine.
    if (port)
        return portLine.get();
    return ownLine;
}

QString ProtocolComponent::FileMask() const
{
    Lock hold = LockRecord();
    return data->searchMask;
}

void ProtocolComponent::SetFileMask(const QString& mask)
{
    Lock hold = LockRecord();
    data->searchMask = mask;
}

QString ProtocolComponent::FileName() const
{
    Lock hold = LockRecord();
    return data->pathName;
}

void ProtocolComponent::SetFileName(const QString& name)
{
    Lock hold = LockRecord();
    SetReceiveFilename(*data, name);
}

QString ProtocolComponent::DestinationDirectory() const
{
    Lock hold = LockRecord();
    return data->destDirectory;
}

void ProtocolComponent::SetDestinationDirectory(const QString& dir)
{
    Lock hold = LockRecord();
    data->destDirectory = dir;
}

// These getters read the record without the lock, while each setter takes it before changing a
// field.
uint32_t ProtocolComponent::HandshakeRetry() const { return data->handshakeRetry; }
void ProtocolComponent::SetHandshakeRetry(uint32_t value) { Lock hold = LockRecord(); data->handshakeRetry = value; }
uint32_t ProtocolComponent::HandshakeWait() const { return data->handshakeWait; }
void ProtocolComponent::SetHandshakeWait(uint32_t ticks) { Lock hold = LockRecord(); data->handshakeWait = ticks; }
int ProtocolComponent::TransmitTimeout() const { return data->transmitTimeout; }
void ProtocolComponent::SetTransmitTimeout(int ticks) { Lock hold = LockRecord(); data->transmitTimeout = ticks; }
int ProtocolComponent::FinishWait() const { return data->finishWait; }
void ProtocolComponent::SetFinishWait(int ticks) { Lock hold = LockRecord(); data->finishWait = ticks; }
int ProtocolComponent::TurnDelay() const { return data->turnDelay; }
void ProtocolComponent::SetTurnDelay(int ms) { Lock hold = LockRecord(); data->turnDelay = ms; }
int ProtocolComponent::Overhead() const { return data->overhead; }
void ProtocolComponent::SetOverhead(int bytes) { Lock hold = LockRecord(); data->overhead = bytes; }
WriteFailRule ProtocolComponent::WriteFailAction() const { return data->writeFailAction; }
void ProtocolComponent::SetWriteFailAction(WriteFailRule action) { Lock hold = LockRecord(); data->writeFailAction = action; }
int ProtocolComponent::StatusInterval() const { return data->statusInterval; }
void ProtocolComponent::SetStatusInterval(int ticks) { Lock hold = LockRecord(); data->statusInterval = ticks; }
bool ProtocolComponent::UpcaseFileNames() const { return data->upcaseFileNames; }
void ProtocolComponent::SetUpcaseFileNames(bool on) { Lock hold = LockRecord(); data->upcaseFileNames = on; }
bool ProtocolComponent::AbortNoCarrier() const { return (data->options & ProtocolOption::AbortNoCarrier) != 0; }

void ProtocolComponent::SetAbortNoCarrier(bool on)
{
    Lock hold = LockRecord();
    data->options = on ? (data->options | ProtocolOption::AbortNoCarrier) : (data->options & ~ProtocolOption::AbortNoCarrier);
}

int ProtocolComponent::ProtocolStatus() const { return data->status; }
int ProtocolComponent::ProtocolError() const { return data->error; }
int64_t ProtocolComponent::BytesTransferred() const { return GetBytesTransferred(*data); }
int64_t ProtocolComponent::BytesRemaining() const { return GetBytesRemaining(*data); }
int64_t ProtocolComponent::FileLength() const { return data->fileLength; }
int32_t ProtocolComponent::BlockNumber() const { return data->blockNumber; }
uint32_t ProtocolComponent::BlockLength() const { return data->blockLength; }
uint32_t ProtocolComponent::BlockErrors() const { return data->blockErrors; }
uint32_t ProtocolComponent::TotalErrors() const { return data->totalErrors; }
int32_t ProtocolComponent::ElapsedTicks() const { return data->elapsedTicks; }
// A transfer counts as in progress while the record's inProgress count is above 0.
bool ProtocolComponent::InProgress() const { return data->inProgress > 0; }

} // namespace tessel
