#include "tessel/history/TransferHistory.h"

#include "tessel/history/FileDigest.h"
#include "tessel/history/HistoryImport.h"
#include "tessel/history/HistoryMessages.h"
#include "tessel/history/HistoryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace tessel {

namespace {

// What the destructor waits for the last rows; a disk that takes longer loses them, the
// program does not hang on its way out.
constexpr int kCloseWaitMs = 3000;

} // namespace

// Everything that touches the file runs here, on the history's thread, one call after the
// other in the order the window asked.
class TransferHistory::Worker : public QObject {
public:
    Worker(TransferHistory* owner, std::shared_ptr<std::atomic<bool>> ownerAlive)
        : owner(owner)
        , ownerAlive(std::move(ownerAlive))
    {
    }

    void Open(const QString& path, const QString& interruptedText, const QString& earlier)
    {
        if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
            Report(msg::HistoryUnavailable, QStringLiteral("%1 (the folder cannot be made)").arg(path));
            return;
        }
        // An earlier history that cannot be copied stays where it is, untouched; the new
        // one starts empty.
        (void)ImportEarlierHistory(earlier, path);
        store = std::make_unique<HistoryStore>();
        int marked = 0;
        if (Check(store->Open(path)) && Check(store->MarkInterrupted(interruptedText, &marked)) && marked > 0)
            Changed();
    }

    void Begin(quint64 handle, const TransferStart& start, const QString& digestPath)
    {
        if (!Usable())
            return;
        qint64 id = 0;
        if (!Check(store->Begin(start, &id)))
            return;
        ids.insert(handle, id);
        Changed();
        if (!digestPath.isEmpty())
            Digest(handle, digestPath);
    }

    void Finish(quint64 handle, const TransferEnd& end)
    {
        if (Usable() && ids.contains(handle) && Check(store->Finish(ids.value(handle), end)))
            Changed();
    }

    void SetOutcome(quint64 handle, TransferOutcome outcome, const QString& statusText)
    {
        if (Usable() && ids.contains(handle) && Check(store->SetOutcome(ids.value(handle), outcome, statusText)))
            Changed();
    }

    void Digest(quint64 handle, const QString& file)
    {
        if (!Usable() || !ids.contains(handle))
            return;
        // A file that cannot be read (moved, deleted) leaves size and digest empty: the
        // history is not broken by it.
        const std::optional<FileFacts> facts = DigestFile(file);
        if (facts && Check(store->SetFileFacts(ids.value(handle), *facts)))
            Changed();
    }

    void Place(quint64 handle, const ReceivedPlacement& placement)
    {
        if (Usable() && ids.contains(handle) && Check(store->SetPlacement(ids.value(handle), placement))) {
            Changed();
            Digest(handle, placement.filePath);
        }
    }

    void Close() { store.reset(); }

private:
    bool Usable() const { return store && !broken; }

    bool Check(const Outcome& outcome)
    {
        if (outcome.ok)
            return true;
        Report(outcome.message, outcome.detail);
        return false;
    }

    void Report(const Message& message, const QString& detail)
    {
        if (broken)
            return;
        broken = true;
        store.reset();
        if (*ownerAlive)
            QMetaObject::invokeMethod(owner, [o = owner, message, detail] { o->Fail(message, detail); },
                                      Qt::QueuedConnection);
    }

    void Changed()
    {
        if (*ownerAlive)
            QMetaObject::invokeMethod(owner, [o = owner] { emit o->Written(); }, Qt::QueuedConnection);
    }

    TransferHistory* owner;
    std::shared_ptr<std::atomic<bool>> ownerAlive;
    std::unique_ptr<HistoryStore> store;
    QHash<quint64, qint64> ids;   // handle -> row id
    bool broken = false;
};

namespace {
// Set false when the owner goes before its thread could be stopped.
std::shared_ptr<std::atomic<bool>> NewAliveFlag()
{
    return std::make_shared<std::atomic<bool>>(true);
}
} // namespace

TransferHistory::TransferHistory(QObject* parent)
    : QObject(parent)
{
}

TransferHistory::~TransferHistory()
{
    Stop(kCloseWaitMs);
}

void TransferHistory::Open(const QString& file, const QString& interruptedText, const QString& earlier)
{
    if (opened)
        return;
    opened = true;
    path = file;
    alive = NewAliveFlag();
    thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("history"));
    worker = new Worker(this, alive);
    worker->moveToThread(thread.get());
    thread->start(QThread::LowPriority);
    Post([file, interruptedText, earlier](Worker& w) { w.Open(file, interruptedText, earlier); });
}

void TransferHistory::Post(std::function<void(Worker&)> work)
{
    if (!worker)
        return;
    QMetaObject::invokeMethod(worker, [w = worker, work = std::move(work)] { work(*w); }, Qt::QueuedConnection);
}

quint64 TransferHistory::Begin(const TransferStart& start, const QString& digestPath)
{
    if (!worker || broken)
        return 0;
    const quint64 handle = ++lastHandle;
    Post([handle, start, digestPath](Worker& w) { w.Begin(handle, start, digestPath); });
    return handle;
}

void TransferHistory::Finish(quint64 handle, const TransferEnd& end)
{
    if (handle != 0 && !broken)
        Post([handle, end](Worker& w) { w.Finish(handle, end); });
}

void TransferHistory::SetOutcome(quint64 handle, TransferOutcome outcome, const QString& statusText)
{
    if (handle != 0 && !broken)
        Post([handle, outcome, statusText](Worker& w) { w.SetOutcome(handle, outcome, statusText); });
}

void TransferHistory::Digest(quint64 handle, const QString& file)
{
    if (handle != 0 && !broken)
        Post([handle, file](Worker& w) { w.Digest(handle, file); });
}

void TransferHistory::Place(quint64 handle, const ReceivedPlacement& placement)
{
    if (handle != 0 && !broken)
        Post([handle, placement](Worker& w) { w.Place(handle, placement); });
}

bool TransferHistory::Flush(int timeoutMs)
{
    if (!worker)
        return true;
    auto done = std::make_shared<QSemaphore>();
    Post([done](Worker&) { done->release(); });
    return done->tryAcquire(1, timeoutMs);
}

void TransferHistory::Fail(const Message& message, const QString& detail)
{
    if (broken)
        return;
    broken = true;
    emit Failed(Text(message) + detail);
}

void TransferHistory::Stop(int timeoutMs)
{
    if (!thread)
        return;
    // The worker closes its connection on its own thread, after everything queued before.
    Post([](Worker& w) { w.Close(); });
    QMetaObject::invokeMethod(worker, [w = worker] {
        delete w;
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    if (!thread->wait(timeoutMs)) {
        // A file system that hangs: leave the thread to it rather than hang the program.
        *alive = false;
        (void)thread.release();
    }
    thread.reset();
    worker = nullptr;
}

} // namespace tessel
