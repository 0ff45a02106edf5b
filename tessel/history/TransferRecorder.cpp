#include "tessel/history/TransferRecorder.h"

#include "tessel/history/HistoryMessages.h"

#include <QDateTime>
#include <QTime>

namespace tessel {

QString SummaryText(const TransferSummary& summary)
{
    const Message& direction = summary.direction == HistoryDirection::Download ? msg::Download : msg::Upload;
    const QString elapsed = QTime(0, 0).addMSecs(static_cast<int>(summary.durationMs % (24 * 3600 * 1000)))
                                .toString(QStringLiteral("hh:mm:ss"));
    return Text(msg::LastTransferSummary)
        .arg(Text(direction), summary.machine, Text(OutcomeMessage(summary.outcome)),
             QString::number(summary.chars), elapsed);
}

TransferRecorder::TransferRecorder(TransferHistory* history)
    : history(history)
{
}

void TransferRecorder::Start(const TransferStart& transfer)
{
    start = transfer;
    if (!start.started.isValid())
        start.started = QDateTime::currentDateTimeUtc();
    clock.start();
    recording = true;
    uploadSaved = false;
    endedUploadHandle = 0;
    endedUpload.reset();
    lastEnd.reset();
    const QString digest = start.direction == HistoryDirection::Download ? start.filePath : QString();
    handle = history ? history->Begin(start, digest) : 0;
}

std::optional<TransferSummary> TransferRecorder::End(TransferOutcome outcome, const QString& statusText, qint64 chars,
                                                     const std::optional<TransferLineErrors>& lineErrors)
{
    if (!recording)
        return std::nullopt;
    recording = false;
    TransferEnd end;
    end.ended = QDateTime::currentDateTimeUtc();
    end.durationMs = clock.elapsed();
    end.chars = chars;
    end.outcome = outcome;
    end.statusText = statusText;
    end.lineErrors = lineErrors;
    if (history)
        history->Finish(handle, end);

    TransferSummary summary{start.direction, start.machine, outcome, chars, end.durationMs};
    lastEnd = summary;
    if (start.direction == HistoryDirection::Upload && outcome == TransferOutcome::NotSaved) {
        endedUploadHandle = handle;
        endedUpload = summary;
    }
    return summary;
}

TransferOutcome TransferRecorder::ReceivedOutcome() const
{
    return uploadSaved ? TransferOutcome::Saved : TransferOutcome::NotSaved;
}

void TransferRecorder::UploadPlaced(const ReceivedPlacement& placement, TransferOutcome outcome,
                                    const QString& statusText)
{
    if (!history || handle == 0 || start.direction != HistoryDirection::Upload)
        return;
    if (!placement.filePath.isEmpty())
        history->Place(handle, placement);
    history->SetOutcome(handle, outcome, statusText);
}

std::optional<TransferSummary> TransferRecorder::UploadSaved(bool saved, const QString& file, const QString& statusText)
{
    if (recording) {
        if (start.direction != HistoryDirection::Upload)
            return std::nullopt;
        uploadSaved = saved;
        if (saved && history)
            history->Digest(handle, file);
        return std::nullopt;
    }
    // Stop saved what an ended upload left waiting.
    if (!saved || !endedUpload)
        return std::nullopt;
    if (history) {
        history->SetOutcome(endedUploadHandle, TransferOutcome::Saved, statusText);
        history->Digest(endedUploadHandle, file);
    }
    TransferSummary summary = *endedUpload;
    summary.outcome = TransferOutcome::Saved;
    endedUpload.reset();
    endedUploadHandle = 0;
    return summary;
}

} // namespace tessel
