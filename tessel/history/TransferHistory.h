#pragma once
// The transfer history as the program writes it: every call returns at once and the work is
// done in order on a thread of the history's own, so a slow disk, a file held by another
// Tessel or a large program to digest never holds up the line. The first failure is reported
// once (Failed) and from then on nothing more is written: the program goes on without it.

#include "tessel/history/TransferRecord.h"
#include "tessel/lang/MessageCatalogue.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace tessel {

class TransferHistory : public QObject {
    Q_OBJECT
public:
    explicit TransferHistory(QObject* parent = nullptr);
    // Waits a short while for what is still to be written, then lets the thread go.
    ~TransferHistory() override;

    // Opens the file on the history's thread, brings it up to date and marks the rows a
    // process that died left open as interrupted, with `interruptedText` as their status.
    // A file not made yet starts as a copy of `earlier`, the history an earlier Tessel kept
    // elsewhere, when there is one.
    void Open(const QString& path, const QString& interruptedText, const QString& earlier = QString());
    const QString& Path() const { return path; }
    // True once a failure has been reported.
    bool Broken() const { return broken; }

    // Adds the row of a transfer that starts; returns the handle the later calls name it by
    // (0 when nothing is written). `digestPath`, when set, is the file whose size and SHA-256
    // the row gets (a download's program).
    quint64 Begin(const TransferStart& start, const QString& digestPath = QString());
    void Finish(quint64 handle, const TransferEnd& end);
    void SetOutcome(quint64 handle, TransferOutcome outcome, const QString& statusText);
    // Size and SHA-256 of `file` into the row (an upload once saved).
    void Digest(quint64 handle, const QString& file);
    // The row names the file a received program is kept as, and its digest is taken from it.
    void Place(quint64 handle, const ReceivedPlacement& placement);

    // Waits until everything asked so far is written; false when that took longer.
    [[nodiscard]] bool Flush(int timeoutMs);

signals:
    // The one message: the numbered text and what follows it (the file and the reason).
    void Failed(const QString& text);
    // A row was added or changed.
    void Written();

private:
    class Worker;
    void Post(std::function<void(Worker&)> work);
    void Fail(const Message& message, const QString& detail);
    void Stop(int timeoutMs);

    QString path;
    bool broken = false;
    bool opened = false;
    // Sessions on threads of their own begin rows into one history.
    std::atomic<quint64> lastHandle{0};
    std::shared_ptr<std::atomic<bool>> alive;   // false once the thread was left to itself
    std::unique_ptr<QThread> thread;
    Worker* worker = nullptr;   // lives on `thread`
};

} // namespace tessel
