// The window's part in the transfer history: the file opened at start-up (the session writes
// the rows), the line kept about the last transfer until the next choice, the history's
// messages, and the Transfer History window.

#include "tessel/app/MainWindow.h"
#include "tessel/history/HistoryLocation.h"
#include "tessel/history/HistoryMessages.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/history/TransferRecorder.h"
#include "tessel/historyview/TransferHistoryWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>

#include <utility>

namespace tessel {

namespace {

// How long closing Tessel waits for the history's last rows.
constexpr int kHistoryCloseWaitMs = 3000;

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

    const bool chosen = !environment.historyPath.isEmpty();
    Recorder();
    history->Open(chosen ? environment.historyPath : HistoryFilePath(environment.userFolder),
                  Text(msg::EndedDuringTransfer),
                  chosen ? QString() : EarlierHistoryFilePath(environment.programPath));
}

void MainWindow::CloseTransferHistory()
{
    session->RecordTransferEnd(TransferOutcome::Interrupted, Text(msg::ClosedDuringTransfer));
    if (history)
        (void)history->Flush(kHistoryCloseWaitMs);
}

void MainWindow::RecordingChanged(bool recording)
{
    if (historyWindow)
        historyWindow->SetExportAllowed(!recording);
    // A message the history kept back while the transfer ran.
    if (!recording)
        QTimer::singleShot(0, this, [this] { ShowHistoryMessage(); });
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
    if (pendingHistoryMessage.isEmpty() || closed || session->Running() || (recorder && recorder->Recording()))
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
