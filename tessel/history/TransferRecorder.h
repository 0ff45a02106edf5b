#pragma once
// What the main window tells the history about the transfer it runs. The window calls Start
// when Transmit or Receive is pressed and End wherever the transfer ends; the first End closes
// the row, later ones find nothing open (Reset after a finished transfer, a finish event that
// follows a Reset). An upload's save decides whether a received program counts as saved, also
// when Stop saves it after the row was closed.

#include "tessel/history/TransferHistory.h"
#include "tessel/history/TransferRecord.h"

#include <QElapsedTimer>
#include <QString>
#include <optional>

namespace tessel {

// The one line the main window keeps after a transfer.
struct TransferSummary {
    HistoryDirection direction = HistoryDirection::Download;
    QString machine;
    TransferOutcome outcome = TransferOutcome::Complete;
    qint64 chars = 0;
    qint64 durationMs = 0;
};

// "Last transfer: Download, Mill 1: Complete, 1150 characters in 00:00:02"
QString SummaryText(const TransferSummary& summary);

class TransferRecorder {
public:
    // `history` may be null or broken: the recorder then only keeps the summary.
    explicit TransferRecorder(TransferHistory* history);

    bool Recording() const { return recording; }
    HistoryDirection Direction() const { return start.direction; }
    // The transfer started last, and once it has ended how it ended (until the next Start).
    const TransferStart& LastStart() const { return start; }
    const std::optional<TransferSummary>& LastEnd() const { return lastEnd; }

    void Start(const TransferStart& start);
    // Closes the open row. Nothing happens, and nothing is returned, when none is open.
    std::optional<TransferSummary> End(TransferOutcome outcome, const QString& statusText, qint64 chars,
                                       const std::optional<TransferLineErrors>& lineErrors = std::nullopt);
    // The outcome of an upload whose program arrived: saved when the last save worked.
    TransferOutcome ReceivedOutcome() const;
    // A save of the received program into `file`. While the upload runs it is remembered for
    // End; afterwards (Stop saved it) it changes the upload's row and the returned summary.
    std::optional<TransferSummary> UploadSaved(bool saved, const QString& file, const QString& statusText);
    // The owner moved what the last upload saved (the service names a program the control
    // punched from its content, or reads it as a request): the row says where it is and how
    // it ended.
    void UploadPlaced(const ReceivedPlacement& placement, TransferOutcome outcome, const QString& statusText);

private:
    TransferHistory* history;
    TransferStart start;
    QElapsedTimer clock;
    bool recording = false;
    quint64 handle = 0;
    bool uploadSaved = false;
    // The upload that ended last, while Stop may still save it.
    quint64 endedUploadHandle = 0;
    std::optional<TransferSummary> endedUpload;
    std::optional<TransferSummary> lastEnd;
};

} // namespace tessel
