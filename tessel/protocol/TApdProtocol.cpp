/*
 * Wraps a protocol engine and its shared record behind a Qt component. Every read or write of the
 * record goes through LockRecord, which holds the record's recursive mutex. Engine steps may run
 * on other threads; the hooks installed at construction carry their status, log, error, next-file
 * and accept events to the owner thread through SendToOwner, which waits a bounded time for an
 * answer. The finish event is always queued, and it detaches from the port once no transfer runs.
 * Engine settings are also kept on the component, so a type change can hand them to the new
 * engine.
 */
#include "tessel/protocol/TApdProtocol.h"

#include "tessel/protocol/ProtocolFiles.h"
#include "tessel/protocol/ProtocolFrame.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <thread>

namespace tessel {

using Lock = std::unique_lock<std::recursive_mutex>;

// sentEvents is a child QObject that exists only as the target of SendToOwner's queued calls, so
// LockRecord can deliver just those and no other pending events.
TApdProtocol::TApdProtocol(QObject* parent)
    : QObject(parent), sentEvents(new QObject(this)), data(std::make_unique<TProtocolData>())
{
    InstallHooks();
}

// Off the owner thread, or when the lock is free, this simply blocks. On the owner thread, a step
// running elsewhere may hold the lock while it waits in SendToOwner for the owner to run its
// event. Delivering the MetaCall events posted to sentEvents lets that event run and release the
// step's semaphore. The step then returns and frees the lock, instead of both threads waiting on
// each other.
std::unique_lock<std::recursive_mutex> TApdProtocol::LockRecord() const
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

// The engine and step are cleared under the lock. A line event still waiting for the lock then
// reaches the step runner, finds no engine and returns without calling into the released engine.
TApdProtocol::~TApdProtocol()
{
    {
        Lock hold = LockRecord();
        if (data->running)
            apStopProtocol(*data);
        if (engine)
            engine->Release(*data);
        data->engine = nullptr;
        data->step = nullptr;
    }
    engine.reset();
    if (listeningTo)
        listeningTo->RemoveNotifier(this);
}

// On the owner thread the call runs at once. Otherwise it is queued to sentEvents and this waits
// at most kEventWaitMs for it. The semaphore is shared, so a call that runs after the wait has
// timed out still has a semaphore to release.
bool TApdProtocol::SendToOwner(std::function<void()> fn)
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

// Every hook tests its handler before queueing, and tests it again inside the queued call, because
// the handler can be cleared between the two. Answers travel through shared_ptr captures, so a
// late call writes into storage that is still alive.
void TApdProtocol::InstallHooks()
{
    TProtocolData& p = *data;
    p.statusHook = [this](uint16_t options) {
        if (OnProtocolStatus)
            SendToOwner([this, options] { if (OnProtocolStatus) OnProtocolStatus(options); });
    };
    p.logHook = [this](uint16_t log) {
        if (OnProtocolLog)
            SendToOwner([this, log] { if (OnProtocolLog) OnProtocolLog(log); });
    };
    p.errorHook = [this](int code) {
        if (OnProtocolError)
            SendToOwner([this, code] { if (OnProtocolError) OnProtocolError(code); });
    };
    // With no handler, the component's own mask search picks the file. A timeout, or an empty
    // answer, means no next file.
    p.nextFileHook = [this](QString& name) {
        if (!OnProtocolNextFile)
            return apNextFileMask(*data, name);
        auto answer = std::make_shared<QString>();
        if (!SendToOwner([this, answer] { if (OnProtocolNextFile) OnProtocolNextFile(*answer); }))
            return false;
        name = *answer;
        return !name.isEmpty();
    };
    // The handler starts from "accepted, name unchanged", and it may change either value.
    p.acceptFileHook = [this](QString& name) {
        if (!OnProtocolAccept)
            return true;
        auto answer = std::make_shared<std::pair<bool, QString>>(true, name);
        if (!SendToOwner([this, answer] { if (OnProtocolAccept) OnProtocolAccept(answer->first, answer->second); }))
            return true;   // no answer: accepted, as Accept starts
        name = answer->second;
        return answer->first;
    };
    // Before detaching from the port, this checks that no transfer is running. A new transfer
    // started before this queued call ran must keep its port notifications.
    p.finishHook = [this](int code) {
        // Posted even on the owner thread: it arrives after the step that ended the transfer.
        QMetaObject::invokeMethod(
            this, [this, code] {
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

int TApdProtocol::Start(bool transmit)
{
    // With no protocol selected, starting does nothing and reports success.
    if (type == ptNoProtocol)
        return ecOK;
    if (!port)
        return ecPortNotAssigned;
    Lock hold = LockRecord();
    if (!engine || data->running)
        return ecBadProtocolFunction;   // one transfer at a time

    data->port = port.data();
    // The component listens to one port at a time. Choosing another port moves the notifier, so
    // closing that port cancels the transfer.
    if (listeningTo != port) {
        if (listeningTo)
            listeningTo->RemoveNotifier(this);
        port->AddNotifier(this, [this](PortNotification n) { OnPortNotification(n); });
        listeningTo = port;
    }
    // Computed only once per component. A character costs its data bits plus 2, plus 1 with
    // parity: 8 data bits with no parity make 10 bits, so 9600 baud gives 960. When Open() returns
    // false, Baud/10 is used.
    if (!cpsComputed) {
        cpsComputed = true;
        const int bitsPerChar = port->DataBits + 2 + (port->Parity != 0 ? 1 : 0);
        data->actualCPS = port->Open() ? port->Baud / bitsPerChar : port->Baud / 10;
    }
    // Transmit and receive differ only in the step and prepare functions handed to the frame.
    if (transmit)
        apStartProtocol(*data, type, &ProtocolEngine::TransmitStep, &ProtocolEngine::PrepareTransmit);
    else
        apStartProtocol(*data, type, &ProtocolEngine::ReceiveStep, &ProtocolEngine::PrepareReceive);
    // A start that fails early still returns ecOK here. Its code arrives through the finish event
    // and ProtocolError.
    return ecOK;
}

int TApdProtocol::StartTransmit() { return Start(true); }
int TApdProtocol::StartReceive() { return Start(false); }

// The cancel goes through the step like any other event, and the engine turns it into
// psCancelRequested and its finished state.
void TApdProtocol::CancelProtocol()
{
    Lock hold = LockRecord();
    if (data->step && data->engine && InProgress())
        apRunStep(*data, apwProtocolCancel, 0);
}

// A port that is closing or closed cancels a running transfer, so the engine stops while the port
// is still usable.
void TApdProtocol::OnPortNotification(PortNotification n)
{
    if ((n == PortNotification::Closing || n == PortNotification::Closed) && InProgress())
        CancelProtocol();
}

// --- type and engine settings ------------------------------------------------------------------

int TApdProtocol::SetProtocolType(TProtocolType newType)
{
    // Choosing the type already selected returns ecOK, even during a transfer.
    if (newType == type)
        return ecOK;
    Lock hold = LockRecord();
    if (data->running)
        return ecBadProtocolFunction;   // the engine is in use

    // The new engine is built and initialised before the old one is released. A failed Init
    // therefore leaves the old engine and type in place, and its code is returned.
    std::unique_ptr<ProtocolEngine> fresh;
    if (newType != ptNoProtocol) {
        fresh = MakeProtocolEngine(newType);
        if (!fresh)
            return ecBadProtocolFunction;
        data->port = port.data();
        if (const int code = fresh->Init(*data))
            return code;   // the previous type stays selected
    }
    if (engine)
        engine->Release(*data);
    engine = std::move(fresh);
    data->engine = engine.get();
    // The step is cleared here and set again by the next start.
    data->step = nullptr;
    type = newType;
    if (!engine)
        data->protocolType = ptNoProtocol;
    ApplyKeptSettings();
    return ecOK;
}

// The kept values are offered to whichever engine is now selected.
void TApdProtocol::ApplyKeptSettings()
{
    if (!engine)
        return;
    // Each engine takes its own settings and refuses the others.
    engine->SetSetting(*data, EngineSetting::XYmodemBlockWait, keptBlockWait);
    engine->SetSetting(*data, EngineSetting::AsciiCharDelay, keptCharDelay);
    engine->SetSetting(*data, EngineSetting::AsciiLineDelay, keptLineDelay);
    engine->SetSetting(*data, EngineSetting::AsciiEOLChar, static_cast<unsigned char>(keptEOLChar));
    engine->SetSetting(*data, EngineSetting::AsciiCRTranslation, keptCRTranslation);
    engine->SetSetting(*data, EngineSetting::AsciiLFTranslation, keptLFTranslation);
    engine->SetSetting(*data, EngineSetting::AsciiEOFTimeout, keptEOFTimeout);
}

// The value is kept even without an engine, so a later type change still applies it.
void TApdProtocol::SetXYmodemBlockWait(int ticks)
{
    Lock hold = LockRecord();
    keptBlockWait = ticks;
    if (engine)
        engine->SetSetting(*data, EngineSetting::XYmodemBlockWait, ticks);
}

void TApdProtocol::SetAsciiCharDelay(int ms)
{
    Lock hold = LockRecord();
    keptCharDelay = ms;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiCharDelay, ms);
}

void TApdProtocol::SetAsciiLineDelay(int ms)
{
    Lock hold = LockRecord();
    keptLineDelay = ms;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiLineDelay, ms);
}

void TApdProtocol::SetAsciiEOLChar(char c)
{
    Lock hold = LockRecord();
    keptEOLChar = c;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiEOLChar, static_cast<unsigned char>(c));
}

void TApdProtocol::SetAsciiCRTranslation(TAsciiEOLTranslation t)
{
    Lock hold = LockRecord();
    keptCRTranslation = t;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiCRTranslation, t);
}

void TApdProtocol::SetAsciiLFTranslation(TAsciiEOLTranslation t)
{
    Lock hold = LockRecord();
    keptLFTranslation = t;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiLFTranslation, t);
}

void TApdProtocol::SetAsciiEOFTimeout(int ticks)
{
    Lock hold = LockRecord();
    keptEOFTimeout = ticks;
    if (engine)
        engine->SetSetting(*data, EngineSetting::AsciiEOFTimeout, ticks);
}

bool TApdProtocol::AsciiSuppressCtrlZ() const { return (data->options & apAsciiSuppressCtrlZ) != 0; }

// The option is a bit of the record's options, so it takes effect only in an engine that reads
// that bit.
void TApdProtocol::SetAsciiSuppressCtrlZ(bool on)
{
    Lock hold = LockRecord();
    data->options = on ? (data->options | apAsciiSuppressCtrlZ) : (data->options & ~apAsciiSuppressCtrlZ);
}

TBlockCheckMethod TApdProtocol::BlockCheckMethod() const
{
    return static_cast<TBlockCheckMethod>(data->blockCheckMethod.load());
}

// Nothing changes while a transfer is in progress or when the method is already in use. Asking for
// CRC-16 on XMODEM switches the type to XMODEM CRC, and asking for a checksum on XMODEM CRC
// switches back. Only with no protocol is the method stored directly; every other case leaves it
// to the selected protocol.
void TApdProtocol::SetBlockCheckMethod(TBlockCheckMethod method)
{
    if (InProgress() || method == BlockCheckMethod())
        return;
    if (method == bcmCrc16 && type == ptXmodem)
        SetProtocolType(ptXmodemCRC);
    else if (method == bcmChecksum && type == ptXmodemCRC)
        SetProtocolType(ptXmodem);
    else if (type == ptNoProtocol)
        data->blockCheckMethod = method;
    // Otherwise the check belongs to the protocol (ASCII has none).
}

// --- plain properties ----------------------------------------------------------------------------

void TApdProtocol::SetComPort(ComPort* comPort)
{
    // A running transfer keeps its port; the change is ignored until the transfer ends.
    Lock hold = LockRecord();
    if (data->running)
        return;
    port = comPort;
    data->port = comPort;
}

QString TApdProtocol::FileMask() const
{
    Lock hold = LockRecord();
    return data->searchMask;
}

void TApdProtocol::SetFileMask(const QString& mask)
{
    Lock hold = LockRecord();
    data->searchMask = mask;
}

QString TApdProtocol::FileName() const
{
    Lock hold = LockRecord();
    return data->pathName;
}

// The receive name goes through the file layer's setter, not a plain store into the record.
void TApdProtocol::SetFileName(const QString& name)
{
    Lock hold = LockRecord();
    apSetReceiveFilename(*data, name);
}

QString TApdProtocol::DestinationDirectory() const
{
    Lock hold = LockRecord();
    return data->destDirectory;
}

void TApdProtocol::SetDestinationDirectory(const QString& dir)
{
    Lock hold = LockRecord();
    data->destDirectory = dir;
}

uint32_t TApdProtocol::HandshakeRetry() const { return data->handshakeRetry; }
void TApdProtocol::SetHandshakeRetry(uint32_t value) { Lock hold = LockRecord(); data->handshakeRetry = value; }
uint32_t TApdProtocol::HandshakeWait() const { return data->handshakeWait; }
void TApdProtocol::SetHandshakeWait(uint32_t ticks) { Lock hold = LockRecord(); data->handshakeWait = ticks; }
int TApdProtocol::TransmitTimeout() const { return data->transmitTimeout; }
void TApdProtocol::SetTransmitTimeout(int ticks) { Lock hold = LockRecord(); data->transmitTimeout = ticks; }
int TApdProtocol::FinishWait() const { return data->finishWait; }
void TApdProtocol::SetFinishWait(int ticks) { Lock hold = LockRecord(); data->finishWait = ticks; }
int TApdProtocol::TurnDelay() const { return data->turnDelay; }
void TApdProtocol::SetTurnDelay(int ms) { Lock hold = LockRecord(); data->turnDelay = ms; }
int TApdProtocol::Overhead() const { return data->overhead; }
void TApdProtocol::SetOverhead(int bytes) { Lock hold = LockRecord(); data->overhead = bytes; }
TWriteFailAction TApdProtocol::WriteFailAction() const { return static_cast<TWriteFailAction>(data->writeFailAction); }
void TApdProtocol::SetWriteFailAction(TWriteFailAction action) { Lock hold = LockRecord(); data->writeFailAction = action; }
int TApdProtocol::StatusInterval() const { return data->statusInterval; }
void TApdProtocol::SetStatusInterval(int ticks) { Lock hold = LockRecord(); data->statusInterval = ticks; }
bool TApdProtocol::UpcaseFileNames() const { return data->upcaseFileNames; }
void TApdProtocol::SetUpcaseFileNames(bool on) { Lock hold = LockRecord(); data->upcaseFileNames = on; }
bool TApdProtocol::AbortNoCarrier() const { return (data->options & apAbortNoCarrier) != 0; }

void TApdProtocol::SetAbortNoCarrier(bool on)
{
    Lock hold = LockRecord();
    data->options = on ? (data->options | apAbortNoCarrier) : (data->options & ~apAbortNoCarrier);
}

int TApdProtocol::ProtocolStatus() const { return data->status; }
int TApdProtocol::ProtocolError() const { return data->error; }
// This is the transfer counter less the data still waiting in the line's output buffer, so it can
// be lower than the count of bytes handed to the line.
int64_t TApdProtocol::BytesTransferred() const { return apGetBytesTransferred(*data); }
int64_t TApdProtocol::BytesRemaining() const { return apGetBytesRemaining(*data); }
int64_t TApdProtocol::FileLength() const { return data->fileLength; }
int32_t TApdProtocol::BlockNumber() const { return data->blockNumber; }
uint32_t TApdProtocol::BlockLength() const { return data->blockLength; }
uint32_t TApdProtocol::BlockErrors() const { return data->blockErrors; }
uint32_t TApdProtocol::TotalErrors() const { return data->totalErrors; }
int32_t TApdProtocol::ElapsedTicks() const { return data->elapsedTicks; }
// inProgress counts the first-status calls not yet matched by a last-status call, so nested calls
// keep the transfer in progress until the outermost one ends.
bool TApdProtocol::InProgress() const { return data->inProgress > 0; }

} // namespace tessel
