#pragma once
// One served machine's line and its queue of downloads. Programs queued wait for the line and
// go out one after another, each prepared as a download from the window is (filters, code,
// leader, handshake strings) by the machine's own transfer session; Cancel ends a queued or
// running one as Reset does. While nothing is queued the service holds the port, and a port
// that cannot be opened is tried again every few seconds. While the line is idle, what the
// control sends by itself is received and kept, or read as a request (ControlStarts,
// MachineQueueControl.cpp).
//
// Lives on the machine's own thread: every call comes on that thread, and the session's wait
// loops pump its events, so a Cancel reaches a transfer that runs.

#include "tessel/config/MachineConfig.h"
#include "tessel/history/TransferRecord.h"
#include "tessel/history/TransferRecorder.h"
#include "tessel/transfer/TransferSession.h"
#include "tesseld/ControlStarts.h"
#include "tesseld/MachineSnapshot.h"
#include "tesseld/QueuedProgram.h"
#include "tesseld/RateMeter.h"
#include "tesseld/RuleQuestions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

namespace tessel {

class TransferHistory;

struct QueueSetup {
    QString portMapPath;
    QString translationPath;
    TransferHistory* history = nullptr;   // null: no rows kept
    QString deviceOverride;               // the machine's line, instead of the port map's
    int portRetryMs = 3000;
    ControlOptions control;               // what the machine's control may start by itself
};

class MachineQueue : public QObject {
    Q_OBJECT
public:
    MachineQueue(const MachineConfig& machine, int index, const QueueSetup& setup, QObject* parent = nullptr);
    ~MachineQueue() override;

    QString Name() const { return QString::fromLatin1(machine_.name); }
    // Takes the line.
    void Start();
    void Queue(const QueuedProgram& program);
    void Cancel(quint64 id);
    // Every transfer ends as Reset does and the port goes; Released follows once nothing runs.
    void Shutdown();
    // The numbers downloads answering the control's requests are cancelled by: from the same
    // count as the ones queued through the service.
    void SetIdSource(std::function<quint64()> newId) { newId_ = std::move(newId); }

signals:
    // One line of the log: "<machine>: <event>".
    void Event(const QString& line);
    void Ended(const QueueEnd& end);
    void Released();
    // What the machine is doing now: on every change, and a few times a second while it runs.
    void SnapshotChanged(const tessel::MachineSnapshot& snapshot);

private:
    void Log(const QString& event);
    void TryPort();
    void RunNext();
    void CheckEnded();
    void EndCurrent(TransferOutcome outcome);
    void EndWaiting(const QueuedProgram& program);
    void Release();
    void Publish();
    LineState CurrentState();
    // Transfers the control starts (MachineQueueControl.cpp).
    ControlStarts::Hooks ControlHooks();
    void MaybeReceive();
    void CheckReceived();

    MachineConfig machine_;
    int index_;
    QueueSetup setup_;
    RuleQuestions questions_;
    TransferRecorder recorder_;
    TransferSession session_;
    ControlStarts control_;
    bool receiving_ = false;   // a program the control started comes in
    QString staged_;           // where it is received into
    std::function<quint64()> newId_;
    QTimer portTimer_;
    std::deque<QueuedProgram> waiting_;
    std::optional<QueuedProgram> current_;
    bool inGo_ = false;        // the session's Go is on the stack: its end is seen when it returns
    bool cancelled_ = false;   // the running program was cancelled (or the service ends)
    bool failureReported_ = false;   // the program could not be prepared or read
    bool stopping_ = false;
    bool released_ = false;
    std::optional<bool> portOpen_;   // what the log last said about the port
    std::optional<LastTransfer> last_;
    QTimer snapshotTimer_;           // runs while a program is on the line
    QElapsedTimer clock_;
    RateMeter rate_;
    qint64 heldSinceMs_ = -1;        // when the machine's Xoff began holding the line
};

} // namespace tessel
