// A machine queue's transfers started at the control: what the control sends while the line is
// idle is received as a Receive would receive it, then kept or read as a request; downloads that
// answer a request join the queue.

#include "tesseld/MachineQueue.h"

#include "tessel/protocol/ProtocolTypes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tessel {

ControlStarts::Hooks MachineQueue::ControlHooks()
{
    ControlStarts::Hooks hooks;
    hooks.log = [this](const QString& event) { Log(event); };
    hooks.queue = [this](const QueuedProgram& program) { Queue(program); };
    hooks.newId = [this] { return newId_ ? newId_() : 0; };
    hooks.changed = [this] { Publish(); };
    return hooks;
}

void MachineQueue::MaybeReceive()
{
    if (!control_.Listening() || stopping_ || current_ || receiving_ || inGo_ || !session_.ComPort1.Open()
        || !session_.ComPort1.CharReady())
        return;
    staged_ = control_.NewStagingPath();
    if (staged_.isEmpty()) {
        // Left waiting, it would start this again at every byte.
        session_.ComPort1.FlushInBuffer();
        Log(QStringLiteral("from the control: dropped, the upload folder is missing: ") + QString::fromLatin1(machine_.uploadDir));
        return;
    }
    questions_.SetUploadFile(staged_);
    session_.SetStartedBy(StartedBy::Control);
    session_.Protocol1.SetAsciiEOFTimeout(std::max(1, setup_.control.endOfFileMs / kMsPerTick));
    receiving_ = true;
    cancelled_ = false;
    failureReported_ = false;
    Log(QStringLiteral("receiving from the control"));
    rate_.Reset();
    snapshotTimer_.start();
    Publish();
    inGo_ = true;
    const bool started = session_.ReceiveFromMachine(index_, machine_);
    inGo_ = false;
    if (!started)
        Log(QStringLiteral("from the control: not received: ") + session_.StatusText());
    CheckReceived();
    if (stopping_)
        Release();
}

void MachineQueue::CheckReceived()
{
    if (!receiving_ || inGo_ || session_.Running())
        return;
    // A control that fell silent without an End string: saved as Stop saves it. A save that
    // fails again is given up as Reset gives it up, so the line is free for the next.
    if (!cancelled_ && session_.SavePending())
        session_.Stop();
    if (session_.SavePending())
        session_.Reset();
    receiving_ = false;
    snapshotTimer_.stop();
    session_.SetStartedBy(StartedBy::Service);
    if (!cancelled_ && QFileInfo(staged_).isFile()) {
        const ReceivedFromControl end = control_.Received(staged_);
        recorder_.UploadPlaced(end.placement, end.outcome, end.status);
    } else {
        Log(QStringLiteral("from the control: not kept (") + session_.StatusText() + QLatin1Char(')'));
    }
    Publish();
    if (session_.Alarm() == TransferAlarm::LineLost)
        portOpen_ = true;   // the loss has been said; the next try says when it is back
    QMetaObject::invokeMethod(this, &MachineQueue::TryPort, Qt::QueuedConnection);
}

} // namespace tessel
