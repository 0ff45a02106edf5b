#pragma once
// What a machine's control starts by itself, for its MachineQueue: a program it punched while
// the line was idle is kept in the upload folder under the name its content gives (the older
// file of that name kept as a numbered backup), and a request is read and answered by
// downloads, one after another, each after the request delay. Lives on the machine's thread.

#include "tessel/config/MachineConfig.h"
#include "tessel/history/TransferRecord.h"
#include "tesseld/ControlOptions.h"
#include "tesseld/MachineSnapshot.h"
#include "tesseld/ProgramId.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tessel {

class TransferHistory;
struct QueuedProgram;
struct QueueEnd;

// What became of a program the control punched: the upload's row says it.
struct ReceivedFromControl {
    ReceivedPlacement placement;   // file empty: the row keeps the file it names
    TransferOutcome outcome = TransferOutcome::Saved;
    QString status;
};

class ControlStarts : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString& event)> log;
        std::function<void(const QueuedProgram& program)> queue;   // a download for the line
        std::function<quint64()> newId;                            // the number it is cancelled by
        std::function<void()> changed;                             // Events() changed
    };

    ControlStarts(const MachineConfig& machine, const ControlOptions& options, TransferHistory* history,
                  Hooks hooks, QObject* parent = nullptr);
    ~ControlStarts() override;

    bool Listening() const { return options_.Listening(); }
    // Where the next program from the control is received into: a hidden file of its own in
    // the upload folder, so that it is put in place whole by a rename. Empty when the folder
    // is missing.
    QString NewStagingPath() const;
    // The upload the control started has ended: `staged` holds what was saved (or nothing).
    ReceivedFromControl Received(const QString& staged);
    // A download of the queue has ended: one answering a request lets the next go after the
    // delay.
    void DownloadEnded(const QueueEnd& end);
    // Nothing more goes out; what waits is dropped.
    void Stop();

    // The latest programs received and requests, newest last.
    const std::vector<ControlEvent>& Events() const { return events_; }

private:
    struct Answer {
        QString name;         // as the history and the API show it
        QString path;
        bool ownFile = false; // written by the service: removed once sent
        quint64 event = 0;    // the serial of its entry in events_
    };

    ReceivedFromControl KeepProgram(const QString& staged, const ProgramId& id);
    ReceivedFromControl ReadRequest(const QString& staged);
    QString WriteAnswer(const QString& title, const QByteArray& program);
    void RecordRefusal(const QString& name, const QString& reason);
    void SendNext();
    ControlEvent& AddEvent(ControlEvent event);
    ControlEvent* EventBySerial(quint64 serial);

    MachineConfig machine_;
    ControlOptions options_;
    TransferHistory* history_;
    Hooks hooks_;
    std::deque<Answer> waiting_;
    std::optional<Answer> sending_;
    quint64 sendingId_ = 0;
    QTimer delay_;
    std::vector<ControlEvent> events_;
    quint64 nextSerial_ = 0;
    QStringList ownFiles_;   // answers written and not yet removed
    bool stopped_ = false;
};

} // namespace tessel
