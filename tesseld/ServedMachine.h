#pragma once
// A served machine: its queue on a thread of its own, so that one line's Xoff, stall or lost
// adapter never holds another. Calls come from any thread; what the machine reports comes back
// on its own thread through the callbacks.

#include "tesseld/MachineQueue.h"
#include "tesseld/MachineSnapshot.h"
#include "tesseld/ProgramName.h"

#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace tessel {

struct ServedCallbacks {
    // Called on the machine's thread; a refused name is said on the caller's.
    std::function<void(const QString& line)> event;
    std::function<void(const QueueEnd& end)> ended;   // on the machine's thread
};

class ServedMachine {
public:
    ServedMachine(const MachineConfig& machine, int index, QueueSetup setup, ServedCallbacks callbacks);
    // Ends every transfer as Reset does and waits for the line to be released.
    ~ServedMachine();

    QString Name() const;
    // The machine's record number in the configuration.
    int Index() const { return index_; }
    // The folder its programs are queued from.
    QString DownloadFolder() const;
    // What it is doing now; safe from any thread.
    MachineSnapshot Snapshot() const;
    // Starts the machine's thread; its port is taken there.
    void Start();
    // Queues the program `name` of the machine's download folder; its id, or the refusal.
    struct Queued {
        quint64 id = 0;
        QString refusal;
    };
    Queued Queue(const QString& name);
    void Cancel(quint64 id);
    // Asks the line to end every transfer as Reset does and let the port go, without waiting:
    // a service ending many lines asks them all first, then waits for each.
    void BeginStop();
    // Ends as BeginStop does and waits for the line to be released.
    void Stop();

private:
    // Runs `work` on the machine's thread, unless it has ended.
    void Post(std::function<void(MachineQueue&)> work);

    MachineConfig machine_;
    int index_;
    QueueSetup setup_;
    ServedCallbacks callbacks_;
    std::unique_ptr<QThread> thread_;
    QMutex queueLock_;
    MachineQueue* queue_ = nullptr;   // lives on thread_, while it runs
    std::atomic<quint64> nextId_{0};
    mutable QMutex snapshotLock_;
    MachineSnapshot snapshot_;
};

} // namespace tessel
