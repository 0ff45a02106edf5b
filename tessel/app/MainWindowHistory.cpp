// The window's part in the transfer history: the file opened at start-up, a row begun when
// Transmit or Receive is pressed and completed wherever the transfer ends, the line kept about
// the last transfer until the next choice, and the Transfer History window. The history is
// written on a thread of its own; nothing here waits for it while a transfer runs.

#include "tessel/app/MachineMenus.h"
#include "tessel/app/MainWindow.h"
#include "tessel/history/HistoryLocation.h"
#include "tessel/history/HistoryMessages.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/history/TransferRecorder.h"
#include "tessel/historyview/TransferHistoryWindow.h"
#include "tessel/platform/serial/PortMap.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>

#include <utility>

namespace tessel {

namespace {

// How long closing Tessel waits for the history's last rows.
constexpr int kHistoryCloseWaitMs = 3000;

QString ProtocolName(int protocol)
{
    switch (protocol) {
    case 1: return QString::fromLatin1(msg::ProtocolXmodem.english);
    case 2: return QString::fromLatin1(msg::ProtocolXmodemCrc.english);
    case 3: return QString::fromLatin1(msg::ProtocolXmodem1K.english);
    default: return QString::fromLatin1(msg::ProtocolAscii.english);
    }
}

QString HandshakeName(int handshake)
{
    switch (handshake) {
    case 1: return QString::fromLatin1(msg::HandshakeXonXoff.english);
    case 2: return QString::fromLatin1(msg::HandshakeHardware.english);
    case 3: return QString::fromLatin1(msg::HandshakeBoth.english);
    default: return QString::fromLatin1(msg::HandshakeNone.english);
    }
}

// How a protocol transfer's finish counts in the history; `received` is the outcome of an
// upload whose program arrived (saved or not).
TransferOutcome HistoryOutcomeFor(FinishText text, TransferOutcome received)
{
    switch (text) {
    case FinishText::DownloadComplete:
        return TransferOutcome::Complete;
    case FinishText::DownloadCancelled:
    case FinishText::UploadCancelled:
        return TransferOutcome::Cancelled;
    case FinishText::UploadComplete:
    case FinishText::EndOfDataSaved:
    case FinishText::SenderStopped:
        return received;
    case FinishText::DownloadFatalTimeout:
    case FinishText::UnableToHandshake:
    case FinishText::DownloadStoppedError:
    case FinishText::DownloadTimeout:
    case FinishText::DownloadStopped:
    case FinishText::UploadFatalTimeout:
    case FinishText::UploadStoppedError:
    case FinishText::UploadTimeout:
        return TransferOutcome::Failed;
    }
    return TransferOutcome::Failed;
}

} // namespace

TransferRecorder& MainWindow::Recorder()
{
    if (!recorder) {
        history = std::make_unique<TransferHistory>();
        connect(history.get(), &TransferHistory::Failed, this, [this](const QString& text) {
            pendingHistoryMessage = text;
            ShowHistoryMessage();
        });
        connect(history.get(), &TransferHistory::Written, this, [this] {
            if (historyWindow)
                historyWindow->Refresh();
        });
        recorder = std::make_unique<TransferRecorder>(history.get());
    }
    return *recorder;
}

void MainWindow::OpenTransferHistory()
{
    mnuFileHistory = new QAction(Text(msg::MenuTransferHistory), mnuFile);
    mnuFileHistory->setObjectName(QStringLiteral("mnuFileHistory"));
    mnuFile->insertAction(mnuFileExit, mnuFileHistory);
    connect(mnuFileHistory, &QAction::triggered, this, &MainWindow::mnuFileHistoryClick);

    // The last transfer's line takes the progress bar's place between transfers.
    lblLastTransfer = new QLabel(progress->parentWidget());
    lblLastTransfer->setObjectName(QStringLiteral("lblLastTransfer"));
    lblLastTransfer->setTextFormat(Qt::PlainText);
    lblLastTransfer->setGeometry(progress->geometry());
    lblLastTransfer->hide();

    const QString path = !environment.historyPath.isEmpty()
        ? environment.historyPath
        : HistoryFilePath(environment.programPath, environment.userFolder);
    Recorder();
    history->Open(path, Text(msg::EndedDuringTransfer));
}

void MainWindow::CloseTransferHistory()
{
    RecordTransferEnd(TransferOutcome::Interrupted, Text(msg::ClosedDuringTransfer));
    if (history)
        (void)history->Flush(kHistoryCloseWaitMs);
}

void MainWindow::RecordTransferStart()
{
    const MachineConfig& m = CurrentMachine();
    const bool download = transferDirection != 2;
    TransferStart start;
    start.started = QDateTime::currentDateTimeUtc();
    start.machine = MachineDisplayName(m.name);
    start.comNumber = m.port;
    start.device = PortDevice(PortMapPathFor(configPath), m.port);
    start.direction = download ? HistoryDirection::Download : HistoryDirection::Upload;
    start.protocol = ProtocolName(m.protocol);
    start.handshake = HandshakeName(m.handshake);
    start.filePath = transferFile.isEmpty() ? lblFilename->text() : transferFile;
    start.restartBlock = download ? startBlock : 0;
    start.prefixSent = download && !downloadPrefix.isEmpty();
    // With Xon/Xoff a download goes out through the window's own send loop, not the protocol.
    historyOwnLoop = download && (m.handshake == 1 || m.handshake == 3);
    ClearTransferSummary();
    Recorder().Start(start);
    if (historyWindow)
        historyWindow->SetExportAllowed(false);
}

void MainWindow::RecordTransferEnd(TransferOutcome outcome, const QString& statusText)
{
    if (!recorder || !recorder->Recording())
        return;
    qint64 chars = 0;
    if (historyOwnLoop)
        chars = outcome == TransferOutcome::Complete ? totalChars : sentChars;
    else if (Protocol1.InProgress() || protocolFinished)
        chars = Protocol1.BytesTransferred();
    const QString status = statusText.isNull() ? lblStatus->text() : statusText;
    if (const std::optional<TransferSummary> summary = recorder->End(outcome, status, chars))
        ShowTransferSummary(SummaryText(*summary));
    if (historyWindow)
        historyWindow->SetExportAllowed(true);
    // A message the history kept back while the transfer ran.
    QTimer::singleShot(0, this, [this] { ShowHistoryMessage(); });
}

void MainWindow::RecordFinish(FinishText text)
{
    if (recorder)
        RecordTransferEnd(HistoryOutcomeFor(text, recorder->ReceivedOutcome()));
}

void MainWindow::RecordUploadSave(bool saved, const QString& file)
{
    if (!recorder)
        return;
    if (const std::optional<TransferSummary> summary = recorder->UploadSaved(saved, file, Text(msg::FileSaved)))
        ShowTransferSummary(SummaryText(*summary));
}

void MainWindow::ShowTransferSummary(const QString& text)
{
    if (!lblLastTransfer)
        return;
    lblLastTransfer->setText(text);
    lblLastTransfer->setToolTip(text);
    progress->hide();
    lblLastTransfer->show();
}

void MainWindow::ClearTransferSummary()
{
    if (!lblLastTransfer)
        return;
    lblLastTransfer->hide();
    lblLastTransfer->clear();
    progress->show();
}

void MainWindow::ShowHistoryMessage()
{
    // A message box waits for the operator; a running transfer must not wait with it.
    if (pendingHistoryMessage.isEmpty() || closed || transferRunning || (recorder && recorder->Recording()))
        return;
    ShowMessageBox(std::exchange(pendingHistoryMessage, QString()));
}

void MainWindow::mnuFileHistoryClick()
{
    if (!historyWindow) {
        historyWindow = new TransferHistoryWindow(history ? history->Path() : QString(), this);
        historyWindow->SetExportAllowed(!(recorder && recorder->Recording()));
    }
    historyWindow->show();
    historyWindow->raise();
    historyWindow->activateWindow();
}

} // namespace tessel
