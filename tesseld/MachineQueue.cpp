#include "tesseld/MachineQueue.h"

namespace tessel {

MachineQueue::MachineQueue(const MachineConfig& machine, int index, const QueueSetup& setup, QObject* parent)
    : QObject(parent), machine_(machine), index_(index), setup_(setup),
      questions_([this](const QString& text) {
          failureReported_ = true;
          Log(text);
      }), recorder_(setup.history),
      session_(questions_, SessionOptions{.uploadTempNumber = 0, .startedBy = StartedBy::Service})
{
    session_.SetPaths(setup_.portMapPath, setup_.translationPath);
    session_.SetRecorder(&recorder_);
    session_.ComPort1.DeviceOverride = setup_.deviceOverride;
    // The session says a transfer has stopped before it says how it ended: look once it is done.
    connect(&session_, &TransferSession::CommandsChanged, this, [this] {
        if (current_ && !session_.Running())
            QMetaObject::invokeMethod(this, &MachineQueue::CheckEnded, Qt::QueuedConnection);
    });
    portTimer_.setInterval(setup_.portRetryMs);
    connect(&portTimer_, &QTimer::timeout, this, &MachineQueue::TryPort);
}

MachineQueue::~MachineQueue()
{
    Release();
}

void MachineQueue::Log(const QString& event)
{
    emit Event(Name() + QStringLiteral(": ") + event);
}

void MachineQueue::Start()
{
    portTimer_.start();
    TryPort();
}

void MachineQueue::TryPort()
{
    if (stopping_ || current_)
        return;
    if (!session_.ComPort1.Open()) {
        const bool opened = session_.OpenPortWithSettings(machine_);
        if (portOpen_ != opened)
            Log((opened ? QStringLiteral("port open: ") : QStringLiteral("port missing: ")) + session_.StatusText());
        portOpen_ = opened;
        if (!opened)
            return;
    }
    RunNext();
}

void MachineQueue::Queue(const QueuedProgram& program)
{
    if (stopping_) {
        EndWaiting(program);
        return;
    }
    waiting_.push_back(program);
    Log(QStringLiteral("queued ") + program.name);
    QMetaObject::invokeMethod(this, &MachineQueue::TryPort, Qt::QueuedConnection);
}

void MachineQueue::RunNext()
{
    if (stopping_ || current_ || waiting_.empty() || !session_.ComPort1.Open())
        return;
    current_ = waiting_.front();
    waiting_.pop_front();
    cancelled_ = false;
    failureReported_ = false;
    questions_.SetQueuedFile(current_->path);
    Log(QStringLiteral("sending ") + current_->name);
    inGo_ = true;
    session_.ChooseDownload(index_, machine_);
    session_.Go();   // Connect: the port opens again and the program is prepared
    const bool connected = session_.Phase() == TransferPhase::Connected;
    if (connected && !cancelled_)
        session_.Go();   // Transmit: an Xon/Xoff download returns when it has ended
    inGo_ = false;
    if (!connected && !cancelled_ && !failureReported_) {
        // The port went between the look and the Connect: the program waits for it again.
        Log(QStringLiteral("waiting for the line: ") + session_.StatusText());
        portOpen_ = false;
        waiting_.push_front(*current_);
        current_.reset();
        session_.Reset();
    }
    CheckEnded();
    if (stopping_)
        Release();
}

void MachineQueue::CheckEnded()
{
    if (!current_ || inGo_ || session_.Running())
        return;
    if (cancelled_)
        EndCurrent(TransferOutcome::Reset);
    else if (session_.Alarm() == TransferAlarm::LineLost)
        EndCurrent(TransferOutcome::LineLost);
    else if (session_.Phase() == TransferPhase::Finished && session_.Alarm() == TransferAlarm::None)
        EndCurrent(TransferOutcome::Complete);
    else
        EndCurrent(TransferOutcome::Failed);
}

void MachineQueue::EndCurrent(TransferOutcome outcome)
{
    QueueEnd end{Name(), current_->id, current_->name, outcome, session_.StatusText()};
    current_.reset();
    Log(end.name + QStringLiteral(": ") + OutcomeCode(outcome) + QStringLiteral(" (") + end.status + QLatin1Char(')'));
    emit Ended(end);
    if (session_.Alarm() == TransferAlarm::LineLost)
        portOpen_ = true;   // the loss has been said; the next try says when it is back
    QMetaObject::invokeMethod(this, &MachineQueue::TryPort, Qt::QueuedConnection);
}

void MachineQueue::EndWaiting(const QueuedProgram& program)
{
    Log(program.name + QStringLiteral(": ") + OutcomeCode(TransferOutcome::Reset) + QStringLiteral(" (not sent)"));
    emit Ended(QueueEnd{Name(), program.id, program.name, TransferOutcome::Reset, QString()});
}

void MachineQueue::Cancel(quint64 id)
{
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->id == id) {
            const QueuedProgram program = *it;
            waiting_.erase(it);
            EndWaiting(program);
            return;
        }
    }
    if (current_ && current_->id == id && !cancelled_) {
        cancelled_ = true;
        session_.Reset();
        CheckEnded();
    }
}

void MachineQueue::Shutdown()
{
    stopping_ = true;
    portTimer_.stop();
    while (!waiting_.empty()) {
        const QueuedProgram program = waiting_.front();
        waiting_.pop_front();
        EndWaiting(program);
    }
    if (current_) {
        cancelled_ = true;
        session_.Reset();
        CheckEnded();
    }
    // A Go still on the stack returns first and releases the line then.
    if (!inGo_)
        Release();
}

void MachineQueue::Release()
{
    if (released_)
        return;
    released_ = true;
    session_.Shutdown();
    Log(QStringLiteral("port released"));
    emit Released();
}

} // namespace tessel
