#include "tesseld/MachineQueue.h"

#include "tessel/transfer/PortSetup.h"

#include <algorithm>

namespace tessel {

namespace {

// How often a running transfer's figures are published.
constexpr int kSnapshotIntervalMs = 250;
// A drip-fed control sends Xoff whenever its buffer fills: the line counts as held only once
// the Xoff has lasted this long (a feed hold, a control waiting for the operator).
constexpr qint64 kHeldShownMs = 1000;

// The log's word on a port that did not open. A window holding it is named by its process, so
// that whoever reads the log knows whom to ask; any other reason is the session's status line.
QString PortMissingEvent(const ComPort& port, const QString& status)
{
    const std::optional<PortHolder> holder = port.OpenHolder();
    if (holder && holder->program == kWindowProgram)
        return QStringLiteral("port missing: held by Tessel's window (process %1); tried again every few seconds")
            .arg(holder->pid);
    return QStringLiteral("port missing: ") + status;
}

} // namespace

MachineQueue::MachineQueue(const MachineConfig& machine, int index, const QueueSetup& setup, QObject* parent)
    : QObject(parent), machine_(machine), index_(index), setup_(setup),
      questions_([this](const QString& text) {
          failureReported_ = true;
          Log(text);
      }), recorder_(setup.history),
      session_(questions_, SessionOptions{.uploadTempNumber = 0, .startedBy = StartedBy::Service}),
      control_(machine, setup.control, setup.history, ControlHooks())
{
    session_.SetPaths(setup_.portMapPath, setup_.translationPath);
    session_.SetRecorder(&recorder_);
    session_.ComPort1.DeviceOverride = setup_.deviceOverride;
    // The session says a transfer has stopped before it says how it ended: look once it is done.
    connect(&session_, &TransferSession::CommandsChanged, this, [this] {
        if ((current_ || receiving_) && !session_.Running())
            QMetaObject::invokeMethod(this, &MachineQueue::CheckEnded, Qt::QueuedConnection);
    });
    connect(&session_.ComPort1, &ComPort::OnTriggerAvail, this, &MachineQueue::MaybeReceive);
    portTimer_.setInterval(setup_.portRetryMs);
    connect(&portTimer_, &QTimer::timeout, this, &MachineQueue::TryPort);
    snapshotTimer_.setInterval(kSnapshotIntervalMs);
    connect(&snapshotTimer_, &QTimer::timeout, this, &MachineQueue::Publish);
    connect(&session_, &TransferSession::StatusChanged, this, &MachineQueue::Publish);
    clock_.start();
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
    Publish();
}

void MachineQueue::TryPort()
{
    if (stopping_ || current_ || receiving_)
        return;
    if (!session_.ComPort1.Open()) {
        const bool opened = session_.OpenPortWithSettings(machine_);
        const bool changed = portOpen_ != opened;
        if (changed)
            Log(opened ? QStringLiteral("port open: ") + session_.StatusText()
                       : PortMissingEvent(session_.ComPort1, session_.StatusText()));
        portOpen_ = opened;
        if (changed)
            Publish();
        if (!opened)
            return;
    }
    RunNext();
    MaybeReceive();
}

void MachineQueue::Queue(const QueuedProgram& program)
{
    if (stopping_) {
        EndWaiting(program);
        return;
    }
    waiting_.push_back(program);
    Log(QStringLiteral("queued ") + program.name);
    Publish();
    QMetaObject::invokeMethod(this, &MachineQueue::TryPort, Qt::QueuedConnection);
}

void MachineQueue::RunNext()
{
    if (stopping_ || current_ || receiving_ || waiting_.empty() || !session_.ComPort1.Open())
        return;
    current_ = waiting_.front();
    waiting_.pop_front();
    cancelled_ = false;
    failureReported_ = false;
    questions_.SetQueuedFile(current_->path);
    Log(QStringLiteral("sending ") + current_->name);
    rate_.Reset();
    heldSinceMs_ = -1;
    snapshotTimer_.start();
    Publish();
    inGo_ = true;
    session_.SetStartedBy(current_->startedBy);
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
        snapshotTimer_.stop();
        session_.Reset();
        Publish();
    }
    CheckEnded();
    if (stopping_)
        Release();
}

void MachineQueue::CheckEnded()
{
    if (receiving_) {
        CheckReceived();
        return;
    }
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
    snapshotTimer_.stop();
    last_ = LastTransfer{end.id, end.name, outcome, end.status};
    Publish();
    Log(end.name + QStringLiteral(": ") + OutcomeCode(outcome) + QStringLiteral(" (") + end.status + QLatin1Char(')'));
    emit Ended(end);
    control_.DownloadEnded(end);
    if (session_.Alarm() == TransferAlarm::LineLost)
        portOpen_ = true;   // the loss has been said; the next try says when it is back
    QMetaObject::invokeMethod(this, &MachineQueue::TryPort, Qt::QueuedConnection);
}

void MachineQueue::EndWaiting(const QueuedProgram& program)
{
    Log(program.name + QStringLiteral(": ") + OutcomeCode(TransferOutcome::Reset) + QStringLiteral(" (not sent)"));
    const QueueEnd end{Name(), program.id, program.name, TransferOutcome::Reset, QString()};
    emit Ended(end);
    control_.DownloadEnded(end);
    Publish();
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
    control_.Stop();
    while (!waiting_.empty()) {
        const QueuedProgram program = waiting_.front();
        waiting_.pop_front();
        EndWaiting(program);
    }
    if (current_ || receiving_) {
        cancelled_ = true;
        session_.Reset();
        CheckEnded();
    }
    // A Go still on the stack returns first and releases the line then.
    if (!inGo_)
        Release();
}

LineState MachineQueue::CurrentState()
{
    if (receiving_)
        return LineState::Receiving;
    if (current_) {
        if (session_.Phase() == TransferPhase::Receiving)
            return LineState::Receiving;
        const FlowState flow = session_.ComPort1.GetFlowState();
        const bool held = flow == FlowState::fcXOutHold || flow == FlowState::fcXBothHold;
        const qint64 now = clock_.elapsed();
        if (!held)
            heldSinceMs_ = -1;
        else if (heldSinceMs_ < 0)
            heldSinceMs_ = now;
        return held && now - heldSinceMs_ >= kHeldShownMs ? LineState::HeldByXoff : LineState::Sending;
    }
    if (portOpen_ != true)
        return LineState::PortMissing;
    if (!waiting_.empty())
        return LineState::Queued;
    if (last_ && (last_->outcome == TransferOutcome::Failed || last_->outcome == TransferOutcome::LineLost))
        return LineState::Error;
    return LineState::Idle;
}

void MachineQueue::Publish()
{
    MachineSnapshot snapshot;
    snapshot.state = CurrentState();
    snapshot.status = session_.StatusText();
    if (current_) {
        snapshot.current = {current_->id, current_->name};
        const TransferPhase phase = session_.Phase();
        if (phase == TransferPhase::Sending || phase == TransferPhase::Receiving || phase == TransferPhase::Handshaking) {
            snapshot.chars = session_.sentChars;
            snapshot.total = session_.totalChars;
        }
        if (snapshot.total > 0)
            snapshot.progress = int(std::clamp<qint64>(snapshot.chars * 100 / snapshot.total, 0, 100));
        snapshot.cps = rate_.Sample(clock_.elapsed(), snapshot.chars);
    }
    if (receiving_) {
        snapshot.current = {0, QStringLiteral("(from the control)")};
        snapshot.chars = session_.Protocol1.BytesTransferred();
        snapshot.cps = rate_.Sample(clock_.elapsed(), snapshot.chars);
    }
    for (const QueuedProgram& program : waiting_)
        snapshot.waiting.push_back({program.id, program.name});
    snapshot.last = last_;
    snapshot.control = control_.Events();
    emit SnapshotChanged(snapshot);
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
