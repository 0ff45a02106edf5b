#include "tesseld/ServedMachine.h"

#include "tessel/config/FolderText.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

namespace tessel {

ServedMachine::ServedMachine(const MachineConfig& machine, int index, QueueSetup setup, ServedCallbacks callbacks)
    : machine_(machine), index_(index), setup_(std::move(setup)), callbacks_(std::move(callbacks))
{
}

ServedMachine::~ServedMachine()
{
    Stop();
}

QString ServedMachine::Name() const
{
    return QString::fromLatin1(machine_.name);
}

QString ServedMachine::DownloadFolder() const
{
    return FolderPath(machine_.downloadDir);
}

MachineSnapshot ServedMachine::Snapshot() const
{
    QMutexLocker lock(&snapshotLock_);
    return snapshot_;
}

void ServedMachine::Start()
{
    if (thread_)
        return;
    QSemaphore ready;
    thread_.reset(QThread::create([this, &ready] {
        MachineQueue queue(machine_, index_, setup_);
        queue.SetIdSource([this] { return ++nextId_; });
        if (callbacks_.event)
            QObject::connect(&queue, &MachineQueue::Event, &queue, callbacks_.event, Qt::DirectConnection);
        if (callbacks_.ended)
            QObject::connect(&queue, &MachineQueue::Ended, &queue, callbacks_.ended, Qt::DirectConnection);
        QObject::connect(&queue, &MachineQueue::SnapshotChanged, &queue, [this](const MachineSnapshot& snapshot) {
            QMutexLocker lock(&snapshotLock_);
            snapshot_ = snapshot;
        }, Qt::DirectConnection);
        QEventLoop loop;
        QObject::connect(&queue, &MachineQueue::Released, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        {
            QMutexLocker lock(&queueLock_);
            queue_ = &queue;
        }
        ready.release();
        queue.Start();
        loop.exec();
        QMutexLocker lock(&queueLock_);
        queue_ = nullptr;
    }));
    thread_->setObjectName(Name());
    thread_->start();
    ready.acquire();
}

ServedMachine::Queued ServedMachine::Queue(const QString& name)
{
    const ProgramPath program = ResolveProgramName(DownloadFolder(), name);
    if (!program.Ok()) {
        if (callbacks_.event)
            callbacks_.event(Name() + QStringLiteral(": refused: ") + program.refusal);
        return {0, program.refusal};
    }
    const quint64 id = ++nextId_;
    const QueuedProgram queued{id, name, program.path};
    Post([queued](MachineQueue& queue) { queue.Queue(queued); });
    return {id, QString()};
}

void ServedMachine::Cancel(quint64 id)
{
    Post([id](MachineQueue& queue) { queue.Cancel(id); });
}

void ServedMachine::BeginStop()
{
    Post([](MachineQueue& queue) { queue.Shutdown(); });
}

void ServedMachine::Stop()
{
    if (!thread_)
        return;
    BeginStop();
    thread_->wait();
    thread_.reset();
}

void ServedMachine::Post(std::function<void(MachineQueue&)> work)
{
    QMutexLocker lock(&queueLock_);
    if (queue_)
        QMetaObject::invokeMethod(queue_, [q = queue_, work = std::move(work)] { work(*q); }, Qt::QueuedConnection);
}

} // namespace tessel
