// The session's rows in the transfer history: one begun when Transmit or Receive is pressed and
// completed wherever the transfer ends. The history is written on a thread of its own; nothing
// here waits for it while a transfer runs.

#include "tessel/transfer/TransferSession.h"

#include "tessel/history/TransferRecorder.h"
#include "tessel/platform/serial/PortMap.h"

#include <QDateTime>

namespace tessel {

namespace {

// The history stores the settings' English names, whatever the language file says.
QString ProtocolName(TransferProtocol protocol)
{
    switch (protocol) {
    case TransferProtocol::Xmodem: return QString::fromLatin1(msg::ProtocolXmodem.english);
    case TransferProtocol::XmodemCrc: return QString::fromLatin1(msg::ProtocolXmodemCrc.english);
    case TransferProtocol::Xmodem1K: return QString::fromLatin1(msg::ProtocolXmodem1K.english);
    case TransferProtocol::Ascii: break;
    }
    return QString::fromLatin1(msg::ProtocolAscii.english);
}

QString HandshakeName(FlowControl handshake)
{
    switch (handshake) {
    case FlowControl::XonXoff: return QString::fromLatin1(msg::HandshakeXonXoff.english);
    case FlowControl::Hardware: return QString::fromLatin1(msg::HandshakeHardware.english);
    case FlowControl::Both: return QString::fromLatin1(msg::HandshakeBoth.english);
    case FlowControl::None: break;
    }
    return QString::fromLatin1(msg::HandshakeNone.english);
}

// How a protocol transfer's finish counts in the history; `received` is the outcome of an
// upload whose program arrived (saved or not).
TransferOutcome HistoryOutcomeFor(FinishText text, TransferOutcome received)
{
    if (IsFailure(text))
        return TransferOutcome::Failed;
    switch (text) {
    case FinishText::DownloadComplete:
        return TransferOutcome::Complete;
    case FinishText::DownloadCancelled:
    case FinishText::UploadCancelled:
        return TransferOutcome::Cancelled;
    default:
        return received;
    }
}

} // namespace

void TransferSession::RecordTransferStart()
{
    if (!recorder_)
        return;
    const bool download = direction_ != TransferDirection::Upload;
    TransferStart start;
    start.started = QDateTime::currentDateTimeUtc();
    start.machine = QString::fromLatin1(machine_.name);
    start.comNumber = machine_.port;
    start.device = PortDevice(portMapPath_, machine_.port);
    start.direction = download ? HistoryDirection::Download : HistoryDirection::Upload;
    start.protocol = ProtocolName(machine_.Protocol());
    start.handshake = HandshakeName(machine_.Handshake());
    start.filePath = File();
    start.restartBlock = download ? startBlock : 0;
    start.prefixSent = download && !downloadPrefix.isEmpty();
    start.startedBy = options_.startedBy;
    // With Xon/Xoff a download goes out through the own send loop, not the protocol.
    historyOwnLoop_ = download && machine_.UsesXonXoff();
    programStartWritten_.reset();
    lineErrorsAtStart_ = ComPort1.LineErrorsSinceOpen();
    emit SummaryChanged(QString());
    recorder_->Start(start);
    emit RecordingChanged(true);
}

void TransferSession::RecordTransferEnd(TransferOutcome outcome, const QString& statusText)
{
    if (!recorder_ || !recorder_->Recording())
        return;
    qint64 chars = 0;
    if (historyOwnLoop_ && outcome == TransferOutcome::Complete) {
        chars = totalChars;
    } else if (historyOwnLoop_ && programStartWritten_) {
        // Stopped part-way: what the port handed to the line, not what the loop had queued
        // (Stop drops the rest of the run that was waiting).
        const uint64_t written = ComPort1.DataWritten();
        chars = written > *programStartWritten_ ? qint64(written - *programStartWritten_) : 0;
    } else if (!historyOwnLoop_ && (Protocol1.InProgress() || flags.protocolFinished)) {
        chars = Protocol1.BytesTransferred();
    }
    const QString status = statusText.isNull() ? statusText_ : statusText;
    if (const std::optional<TransferSummary> summary = recorder_->End(outcome, status, chars, LineErrorsSinceStart()))
        emit SummaryChanged(SummaryText(*summary));
    emit RecordingChanged(false);
}

std::optional<TransferLineErrors> TransferSession::LineErrorsSinceStart() const
{
    const std::optional<LineErrorCounts> now = ComPort1.LineErrorsSinceOpen();
    if (!now || !lineErrorsAtStart_)
        return std::nullopt;
    const LineErrorCounts during = *now - *lineErrorsAtStart_;
    return TransferLineErrors{qint64(during.parity), qint64(during.framing),
                              qint64(during.overrun + during.bufferOverrun)};
}

void TransferSession::RecordFinish(FinishText text)
{
    if (recorder_)
        RecordTransferEnd(HistoryOutcomeFor(text, recorder_->ReceivedOutcome()));
}

void TransferSession::RecordUploadSave(bool saved, const QString& file)
{
    if (!recorder_)
        return;
    if (const std::optional<TransferSummary> summary = recorder_->UploadSaved(saved, file, Text(msg::FileSaved)))
        emit SummaryChanged(SummaryText(*summary));
}

} // namespace tessel
