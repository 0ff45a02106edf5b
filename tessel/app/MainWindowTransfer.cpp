// Transfer commands, the Download and Upload menu choices, the timers, the port's and the
// protocol's events, and the window's part in the transfer at start-up and shutdown. The work
// is done by the transfer engine's core (send loop, handshakes, outcome tables, upload save);
// these members read the window's state, call it and show the result.

#include "tessel/app/MainWindow.h"
#include "tessel/app/MenuColumns.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/system/TempFolder.h"
#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/protocol/ProtocolCodes.h"
#include "tessel/protocol/SelectProtocol.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tessel/transfer/FinishOutcome.h"
#include "tessel/transfer/PortSetup.h"
#include "tessel/transfer/SendLoop.h"
#include "tessel/transfer/UploadSave.h"
#include "tessel/transfer/WaitPump.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace tessel {

namespace {

// The line to the machine went away under a transfer (an unplugged adapter).
constexpr Message kLineLost{0, "Port closed: the line to the machine tool was lost"};
// Message box when the prepared file cannot be read for sending; file and reason follow.
constexpr Message kPreparedUnreadable{0, "Unable to read file "};
// The reason when reading ended without an error but not at the file's size.
constexpr Message kShortRead{0, "%1 of %2 bytes read"};
// Temporary file of an upload: a fixed name, made anew by each upload.
constexpr unsigned kUploadTempNumber = 1;
// The protocol's design wait per handshake attempt, in ticks.
constexpr uint32_t kHandshakeWaitTicks = 182;

const Message& FinishMessage(FinishText text)
{
    switch (text) {
    case FinishText::DownloadFatalTimeout: return msg::DownloadFatalTimeout;
    case FinishText::UnableToHandshake: return msg::HandshakeFailed;
    case FinishText::DownloadCancelled: return msg::DownloadCancelled;
    case FinishText::DownloadStoppedError: return msg::DownloadStoppedPrefix;
    case FinishText::DownloadComplete: return msg::DownloadComplete;
    case FinishText::DownloadTimeout: return msg::DownloadTimeout;
    case FinishText::DownloadStopped: return msg::DownloadStopped;
    case FinishText::UploadFatalTimeout: return msg::UploadFatalTimeout;
    case FinishText::UploadCancelled: return msg::UploadCancelled;
    case FinishText::UploadStoppedError: return msg::UploadStoppedPrefix;
    case FinishText::UploadComplete: return msg::UploadComplete;
    case FinishText::UploadTimeout: return msg::UploadTimeout;
    case FinishText::EndOfDataSaved: return msg::EndOfDataSaved;
    case FinishText::SenderStopped: return msg::SenderStopped;
    }
    return msg::DownloadStopped;
}

// "NC Programs (*.nc *.NC)": the extension in both letter cases, the file system tells them apart.
QString ProgramFilter(const QByteArray& ext)
{
    const QString e = QString::fromLatin1(ext);
    QString patterns = QStringLiteral("*") + e.toLower();
    if (e.toUpper() != e.toLower())
        patterns += QStringLiteral(" *") + e.toUpper();
    return QStringLiteral("%1 (%2)").arg(Text(msg::NcProgramsFilter), patterns);
}

QString AllFilesFilter()
{
    return QStringLiteral("%1 (*)").arg(Text(msg::AllFilesFilter));
}

// A machine folder from another system (C:\NC) does not exist here: start where the dialog would.
QString ExistingFolder(const QByteArray& folder)
{
    const QString path = QString::fromLatin1(folder);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

QString WithDetail(const Message& message, const QString& detail)
{
    const QString text = Text(message);
    if (detail.isEmpty())
        return text;
    return text.endsWith(QLatin1Char(' ')) ? text + detail : text + QLatin1Char('\n') + detail;
}

// The same for the status line.
QString OnOneLine(const Message& message, const QString& detail)
{
    const QString text = Text(message);
    if (detail.isEmpty() || text.endsWith(QLatin1Char(' ')))
        return text + detail;
    return text + QLatin1Char(' ') + detail;
}

} // namespace

// --- set-up, shutdown -----------------------------------------------------------------

void MainWindow::WireTransfer()
{
    if (comLine)
        return;
    comLine = std::make_unique<ComPortLine>(ComPort1);
    handshake = std::make_unique<MachineHandshake>(*comLine, transferFlags, &PumpEvents);
    // The watch for the upload End string runs on the port's thread.
    handshake->SetUploadEndNotice([this] {
        QMetaObject::invokeMethod(this, [this] { UploadEndArrived(); }, Qt::QueuedConnection);
    });
    ApplyPortDesignSettings(ComPort1);
    connect(&ComPort1, &ComPort::OnTriggerData, this, &MainWindow::ComPort1TriggerData);
    connect(&ComPort1, &ComPort::OnTriggerLineError, this, &MainWindow::ComPort1TriggerLineError);
    Protocol1.SetComPort(&ComPort1);
    ApplyMainWindowProtocolDesign(Protocol1);
    Protocol1.OnProtocolStatus = [this](uint16_t options) { Protocol1ProtocolStatus(options); };
    Protocol1.OnProtocolFinish = [this](int code) { Protocol1ProtocolFinish(code); };
    Protocol1.OnProtocolError = [this](int code) { Protocol1ProtocolError(code); };
}

void MainWindow::SetUpTransfer()
{
    WireTransfer();
    preparedPath.clear();
    Protocol1.SetHandshakeWait(kHandshakeWaitTicks);
}

void MainWindow::ShutdownTransfer()
{
    CloseTransferHistory();
    // Every wait loop still running ends at its next test.
    resetRequested = true;
    cancelRequested = true;
    awaitingTrigger = false;
    delayPending = false;
    if (comLine) {
        if (!protocolFinished)
            Protocol1.CancelProtocol();
        ComPort1.SetOpen(false);
    }
    if (!preparedPath.isEmpty())
        QFile::remove(preparedPath);
}

const MachineConfig& MainWindow::CurrentMachine() const
{
    const int index = std::clamp(machineTable.currentMachine, 0, kMachineSlots - 1);
    return machineTable.machines[static_cast<std::size_t>(index)];
}

void MainWindow::SetGoAction(GoAction action)
{
    goAction = action;
    switch (action) {
    case GoAction::Connect: cmdGo->setText(Text(msg::Connect)); break;
    case GoAction::Transmit: cmdGo->setText(Text(msg::Transmit)); break;
    case GoAction::Receive: cmdGo->setText(Text(msg::Receive)); break;
    }
}

void MainWindow::SetTransferRunning(bool running)
{
    // The machine's record and the port must not change under a running transfer, and a new
    // Download or Upload choice would be wiped by the Reset that ends the running one.
    transferRunning = running;
    EnableSubmenu(mnuCommDownload, !running && !mnuCommDownload->actions().isEmpty());
    EnableSubmenu(mnuCommUpload, !running && !mnuCommUpload->actions().isEmpty());
    mnuConfigEdit->setEnabled(!running && !mnuConfigEdit->actions().isEmpty());
    mnuMachineList->setEnabled(!running);
    mnuCommTerminal->setEnabled(!running);
    // The review window is modal: opened from inside the send loop's wait it would hold the
    // loop, and the machine, until it closed.
    mnuFileReview->setEnabled(!running && transferDirection == 1
                              && !(transferFile.isEmpty() && lblFilename->text().isEmpty()));
}

void MainWindow::SetLights(bool monitoring)
{
    // The lamps show the line only while a transfer is set up or running.
    if (lightControl)
        lightControl->SetMonitoring(monitoring);
}

void MainWindow::LightsOff()
{
    SetLights(false);
    for (StatusLamp* light : {light1, light2, light3}) {
        if (light)
            light->SetLit(false);
    }
}

// --- port and protocol ------------------------------------------------------------------

bool MainWindow::OpenMachinePort()
{
    return OpenPortWithSettings(CurrentMachine());
}

bool MainWindow::OpenPortWithSettings(const MachineConfig& settings)
{
    WireTransfer();
    UpdateTransferTimes(-1, 0);
    ComPort1.PortMapPath = PortMapPathFor(configPath);
    const PortOpenOutcome outcome = OpenPortForMachine(ComPort1, settings);
    lblStatus->setText(outcome.StatusText(Text(outcome.message)));
    return outcome.ok;
}

bool MainWindow::SelectProtocol()
{
    return tessel::SelectProtocol(Protocol1, CurrentMachine());
}

bool MainWindow::PrepareDownload()
{
    restartChanged = false;
    const MachineConfig& m = CurrentMachine();
    if (!preparedPath.isEmpty())
        QFile::remove(preparedPath);
    preparedPath = TempFileName(QStringLiteral("tsl"), 0);
    codeTable = m.charCode != 0 ? BuildCodeTable(translationPath) : BuiltInCodeTable();
    const QString source = transferFile.isEmpty() ? lblFilename->text() : transferFile;
    const PreparationResult result = PrepareDownloadFile(
        m, source, preparedPath, RestartSettings{startBlock, downloadPrefix}, codeTable);
    if (!result.ok) {
        ShowMessageBox(WithDetail(result.message, result.detail));
        return false;
    }
    eolChar = result.eolChar;
    Protocol1.SetAsciiEOLChar(eolChar);
    panCharsTotal->setText(QString::number(result.charsTotal));
    return true;
}

// --- download ------------------------------------------------------------------------------

bool MainWindow::StartDownload()
{
    UpdateTransferTimes(-1, 0);
    Timer3->start();
    progress->setValue(0);
    const MachineConfig& m = CurrentMachine();
    const auto waiting = [this] { ShowStatus(msg::WaitingForMachine); };

    HandshakeEnd end = handshake->WaitForCts(waiting);
    if (end == HandshakeEnd::Done)
        end = handshake->StartOfDownload(m.triggers[DownloadStart], m.triggers[DownloadReady], waiting);
    if (end == HandshakeEnd::LineLost)
        LineLost();
    if (end != HandshakeEnd::Done)
        return false;

    ShowStatus(msg::MachineReady);
    if (ComPort1.GetSWFlowOptions() != SWFlowOptions::swfNone) {
        SendPreparedFile();
        Timer3->stop();
        panRemainingTime->clear();
    } else {
        sendActive = false;
        Protocol1.SetFileMask(preparedPath);
        Protocol1.StartTransmit();
    }
    return true;
}

void MainWindow::SendPreparedFile()
{
    // Nothing goes out when the file cannot be read; Go stays disabled until Reset.
    QFile file(preparedPath);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessageBox(WithDetail(kPreparedUnreadable,
                                  QStringLiteral("%1 (%2)").arg(preparedPath, file.errorString())));
        SetTransferRunning(false);
        return;
    }

    const MachineConfig& m = CurrentMachine();
    Timer1->stop();
    // A coarse timer may fire a little early; the machine needs the whole delay.
    Timer1->setTimerType(Qt::PreciseTimer);
    if (m.blockDelay > 1)
        Timer1->setInterval(m.blockDelay);
    Timer2->start();
    totalChars = file.size();
    ShowStatus(msg::DownloadInProgress);
    progress->setValue(0);

    SendHooks hooks;
    hooks.pump = &PumpEvents;
    hooks.startBlockDelay = [this] {
        delayPending = true;
        Timer1->start();
    };
    hooks.progress = [this](qint64 sent) {
        sentChars = sent;
        if (sent > kProgressThreshold)
            ShowSendProgress();
    };
    // The program is read as it goes out: a program of any size needs no more memory than a few runs.
    const SendResult result = SendPreparedData(*comLine, transferFlags, file, eolChar, m.blockDelay, hooks);

    switch (result) {
    case SendResult::Cancelled:
        cmdResetClick();
        return;
    case SendResult::ProgramUnreadable: {
        // Not a shortage of memory: the file failed, or did not give what its size promised.
        const QString reason = file.error() != QFileDevice::NoError
            ? file.errorString()
            : Text(kShortRead).arg(file.pos()).arg(totalChars);
        const QString detail = QStringLiteral("%1 (%2)").arg(preparedPath, reason);
        RecordTransferEnd(TransferOutcome::Failed, Text(kPreparedUnreadable) + detail);
        cmdResetClick();
        ShowMessageBox(WithDetail(kPreparedUnreadable, detail));
        return;
    }
    case SendResult::Stopped:
        SetTransferRunning(false);
        RecordTransferEnd(TransferOutcome::Cancelled);
        return;
    case SendResult::LineLost:
        LineLost();
        return;
    case SendResult::Complete:
        break;
    }
    Timer2->stop();
    ShowStatus(msg::DownloadComplete);
    progress->setValue(0);
    panCharsTransferred->clear();
    panRemainingTime->clear();
    Timer3->stop();
    if (!EndHandshake(true, true))
        return;
    SetLights(false);
    cmdGo->setEnabled(true);
    SetTransferRunning(false);
    RecordTransferEnd(TransferOutcome::Complete);
}

bool MainWindow::EndHandshake(bool ignoreCase, bool ownLoop)
{
    const MachineConfig& m = CurrentMachine();
    const QByteArray& endText = m.triggers[DownloadEnd];
    const HandshakeEnd end = handshake->EndOfDownload(
        m.triggers[DownloadStop], endText, ignoreCase, ownLoop,
        [this] { ShowStatus(msg::FileSentWaiting); });
    switch (end) {
    case HandshakeEnd::Reset: return false;
    case HandshakeEnd::LineLost: LineLost(); return false;
    case HandshakeEnd::Done: break;
    }
    if (!endText.isEmpty())
        ShowStatus(msg::MachineCompletion);
    return true;
}

void MainWindow::LineLost()
{
    // Reset closes what is left of the port; the status then says why.
    sendActive = false;
    RecordTransferEnd(TransferOutcome::LineLost, Text(kLineLost));
    cmdResetClick();
    ShowStatus(kLineLost);
}

void MainWindow::ShowSendProgress()
{
    if (totalChars <= 0)
        return;
    progress->setValue(static_cast<int>(std::clamp<qint64>(sentChars * 100 / totalChars, 0, 100)));
    panCharsTransferred->setText(QString::number(sentChars));
}

void MainWindow::ComPort1TriggerData(TriggerHandle handle)
{
    if (handshake)
        handshake->TriggerFired(handle);
}

void MainWindow::UploadEndArrived()
{
    if (handshake && handshake->UploadEndArrived(CurrentMachine().triggers[UploadStop]))
        ShowStatus(msg::EndOfDataClosing);
}

// --- upload --------------------------------------------------------------------------------

bool MainWindow::StartUpload()
{
    endStringSeen = false;
    if (!preparedPath.isEmpty())
        QFile::remove(preparedPath);
    preparedPath = TempFileName(QStringLiteral("tsl"), kUploadTempNumber);
    QFile::remove(preparedPath);
    progress->setValue(0);
    const MachineConfig& m = CurrentMachine();

    HandshakeEnd end = handshake->StartOfUpload(m.triggers[UploadStart], m.triggers[UploadReady],
                                                [this] { ShowStatus(msg::WaitingForMachine); });
    if (end == HandshakeEnd::Done) {
        ShowStatus(msg::WaitingForData);
        Protocol1.SetFileName(preparedPath);
        if (handshake->ArmUploadEnd(m.triggers[UploadEnd], m.triggers[UploadStop]))
            ShowStatus(msg::EndOfDataClosing);
        // The XMODEM sender waits for our handshake: waiting for its first byte would wait forever.
        if (m.protocol == 0)
            end = handshake->WaitForFirstByte();
    }
    if (end == HandshakeEnd::LineLost)
        LineLost();
    if (end != HandshakeEnd::Done)
        return false;
    Protocol1.StartReceive();
    return true;
}

bool MainWindow::SaveUpload()
{
    return SaveUploadNow(saveRemovesFill);
}

bool MainWindow::SaveUploadNow(bool removeXmodemFill, QString* failure)
{
    const MachineConfig& m = CurrentMachine();
    const CodeTable table = m.charCode != 0 ? BuildCodeTable(translationPath) : BuiltInCodeTable();
    const QString target = transferFile.isEmpty() ? lblFilename->text() : transferFile;
    // The Ctrl-Z that ended an ASCII receive marks the end of the tape, not a program line.
    const ReceivedEnd end = removeXmodemFill ? ReceivedEnd::XmodemFill
                            : m.protocol == 0 ? ReceivedEnd::EndMarker
                                              : ReceivedEnd::AsIs;
    const UploadSaveResult result = SaveUploadFile(m, preparedPath, target, table, end);
    RecordUploadSave(result.ok, target);
    if (!result.ok) {
        ShowMessageBox(WithDetail(result.message, result.detail));
        if (failure)
            *failure = OnOneLine(result.message, result.detail);
    }
    return result.ok;
}

// --- protocol events -------------------------------------------------------------------------

void MainWindow::Protocol1ProtocolStatus(uint16_t options)
{
    Q_UNUSED(options);
    const int status = Protocol1.ProtocolStatus();
    if (status == ProtocolStatus::psOK) {
        if (transferDirection == 2) {
            if (!endStringSeen)
                ShowStatus(msg::UploadInProgress);
            panCharsTransferred->setText(QString::number(Protocol1.BytesTransferred()));
        } else if (transferDirection == 1) {
            ShowStatus(msg::DownloadInProgress);
            sentChars = Protocol1.BytesTransferred();
            totalChars = Protocol1.FileLength();
            panCharsTransferred->setText(QString::number(sentChars));
            if (totalChars > 0)
                progress->setValue(static_cast<int>(std::clamp<qint64>(sentChars * 100 / totalChars, 0, 100)));
        }
    } else if (status == ProtocolStatus::psProtocolHandshake) {
        ShowStatus(msg::WaitingForMachine);
    }
}

void MainWindow::Protocol1ProtocolFinish(int errorCode)
{
    SetLights(false);
    Timer3->stop();
    panRemainingTime->clear();
    panCharsTransferred->clear();
    protocolFinished = true;
    // The port closed under the transfer without Reset (an unplugged adapter): its closing
    // cancelled the protocol. The operator hears why, as from the own send loop.
    if (errorCode == ProtocolError::ecCancelRequested && !resetRequested && !ComPort1.Open()) {
        LineLost();
        return;
    }

    const MachineConfig& m = CurrentMachine();
    // The End string may have come with the last bytes, its notice still on the way: the
    // watch has seen every byte the protocol received, so ask it now.
    if (transferDirection == 2)
        UploadEndArrived();
    FinishInput in;
    in.direction = static_cast<TransferDirection>(std::clamp(transferDirection, 0, 2));
    in.errorCode = errorCode;
    in.protocolStatus = Protocol1.ProtocolStatus();
    in.xmodem = m.protocol != 0;
    in.endStringSeen = endStringSeen;
    const FinishOutcome out = FinishOutcomeFor(in);
    if (in.direction == TransferDirection::Upload && handshake)
        handshake->ForgetUploadEnd();
    if (!out.shown) {
        SetTransferRunning(false);
        return;
    }

    const Message& message = FinishMessage(out.text);
    const QString status = out.appendErrorText ? Text(message) + ProtocolCodeText(errorCode) : Text(message);
    if (out.progressToZero)
        progress->setValue(0);
    if (out.showBytesTransferred)
        panCharsTransferred->setText(QString::number(Protocol1.BytesTransferred()));

    bool enableGo = true;
    switch (out.next) {
    case FinishNext::Nothing:
        lblStatus->setText(status);
        break;
    case FinishNext::EndHandshake:
        lblStatus->setText(status);
        enableGo = EndHandshake(false, false);
        break;
    case FinishNext::SaveUpload:
        savePending = false;
        saveRemovesFill = out.removeXmodemFill;
        if (QString failure; SaveUploadNow(out.removeXmodemFill, &failure)) {
            lblStatus->setText(status);
            if (out.emptyCharsTotal)
                panCharsTotal->clear();
        } else {
            // Stop tries the save again. An XMODEM sender has not merely fallen silent: the
            // operator reads why the complete file was not saved.
            savePending = true;
            if (in.xmodem)
                lblStatus->setText(failure);
            else
                ShowStatus(msg::SenderStopped);
        }
        break;
    case FinishNext::AwaitStop:
        lblStatus->setText(status);
        saveRemovesFill = false;
        savePending = true;
        break;
    }
    if (enableGo)
        cmdGo->setEnabled(true);
    SetTransferRunning(false);
    RecordFinish(out.text);
}

void MainWindow::Protocol1ProtocolError(int errorCode)
{
    ShowStatus(msg::ProtocolError, QString::number(errorCode));
}

void MainWindow::ComPort1TriggerLineError(uint16_t errors)
{
    if (errors != 0)
        ShowStatus(msg::LineError);
}

// --- time display ------------------------------------------------------------------------------

void MainWindow::UpdateTransferTimes(qint64 total, qint64 sent)
{
    if (total < 0) {
        transferClock.Restart();
        totalChars = 0;
        sentChars = 0;
        panElapsedTime->clear();
        panCPS->clear();
        panRemainingTime->clear();
        return;
    }
    if (sent < 0) {
        panElapsedTime->clear();
        panCPS->clear();
        panRemainingTime->clear();
        Timer3->stop();
        return;
    }
    const TimeFigures figures = TimeFiguresAt(transferClock.ElapsedMs(), total, sent);
    panElapsedTime->setText(figures.elapsed);
    if (figures.cps)
        panCPS->setText(*figures.cps);
    if (figures.remaining)
        panRemainingTime->setText(*figures.remaining);
}

void MainWindow::Timer1Timer()
{
    delayPending = false;
    Timer1->stop();
}

void MainWindow::Timer2Timer()
{
    if (ComPort1.GetFlowState() == FlowState::fcXOutHold)
        ShowStatus(msg::XoffReceived);
    else
        ShowStatus(msg::DownloadInProgress);
}

void MainWindow::Timer3Timer()
{
    UpdateTransferTimes(totalChars, sentChars);
}

// --- commands ------------------------------------------------------------------------------------

void MainWindow::mnuCommDownloadClick(QAction* item)
{
    WireTransfer();
    if (cmdLineFile.isEmpty())
        cmdResetClick();
    savePending = false;
    machineTable.currentMachine = item->data().toInt();
    const MachineConfig& m = CurrentMachine();
    lblMachine->setText(QString::fromLatin1(m.name));
    ShowOperation(msg::Download);
    transferDirection = 1;
    startBlock = 0;
    downloadPrefix.clear();

    if (!cmdLineFile.isEmpty()) {
        // The file named on the command line is used once; the label already shows it.
        transferFile = cmdLineFile;
        cmdLineFile.clear();
    } else {
        lblFilename->clear();
        transferFile.clear();
        FileDialogRequest request;
        request.directory = ExistingFolder(m.downloadDir);
        request.filters = {ProgramFilter(m.downloadExt), AllFilesFilter()};
        request.fileMustExist = true;
        const QString chosen = AppDialogs().OpenFile(request);
        if (!chosen.isEmpty()) {
            transferFile = chosen;
            lblFilename->setText(chosen);
        }
    }
    const bool haveFile = !transferFile.isEmpty();
    mnuFileReview->setEnabled(haveFile);
    cmdGo->setEnabled(haveFile);
    ShowStatus(haveFile ? msg::Ready : msg::NoFileSpecified);
}

void MainWindow::mnuCommUploadClick(QAction* item)
{
    WireTransfer();
    cmdResetClick();
    savePending = false;
    machineTable.currentMachine = item->data().toInt();
    const MachineConfig& m = CurrentMachine();
    lblMachine->setText(QString::fromLatin1(m.name));
    ShowOperation(msg::Upload);
    transferDirection = 2;
    lblFilename->clear();
    transferFile.clear();

    const QString ext = QString::fromLatin1(m.uploadExt);
    FileDialogRequest request;
    request.directory = ExistingFolder(m.uploadDir);
    request.filters = {ProgramFilter(m.uploadExt), AllFilesFilter()};
    request.defaultSuffix = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
    request.overwritePrompt = true;
    request.pathMustExist = true;
    QString chosen = AppDialogs().SaveFile(request);
    if (!chosen.isEmpty()) {
        if (QFileInfo(chosen).suffix().isEmpty() && !ext.isEmpty()) {
            if (chosen.endsWith(QLatin1Char('.')))
                chosen.chop(1);
            chosen += ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext;
        }
        transferFile = chosen;
        lblFilename->setText(chosen);
    }
    const bool haveFile = !transferFile.isEmpty();
    cmdGo->setEnabled(haveFile);
    mnuFileReview->setEnabled(false);
    ShowStatus(haveFile ? msg::Ready : msg::NoFileSpecified);
}

void MainWindow::cmdGoClick()
{
    WireTransfer();
    SetLights(true);
    ClearStatus();
    resetRequested = false;
    savePending = false;
    // A file named on the command line with -m is ready without a Download choice.
    if (transferFile.isEmpty())
        transferFile = cmdLineFile;

    switch (goAction) {
    case GoAction::Connect:
        if (!OpenMachinePort() || !SelectProtocol())
            return;
        if (transferDirection == 1) {
            if (PrepareDownload())
                SetGoAction(GoAction::Transmit);
            else
                cmdResetClick();
        } else if (transferDirection == 2) {
            SetGoAction(GoAction::Receive);
        }
        return;
    case GoAction::Transmit:
        cmdGo->setEnabled(false);
        SetTransferRunning(true);
        if (restartChanged && !PrepareDownload()) {
            cmdResetClick();
            return;
        }
        RecordTransferStart();
        protocolFinished = false;
        // False: the handshake ended without Ready (Reset, a lost line), and the Reset that
        // ended it has already put the window back.
        if (!StartDownload())
            Q_ASSERT(!transferRunning);
        return;
    case GoAction::Receive:
        cmdGo->setEnabled(false);
        SetTransferRunning(true);
        RecordTransferStart();
        protocolFinished = false;
        if (!StartUpload())
            Q_ASSERT(!transferRunning);
        return;
    }
}

void MainWindow::cmdResetClick()
{
    Timer2->stop();
    // The send loop discards its output first and then comes back here.
    if (sendActive) {
        cancelRequested = true;
        return;
    }
    RecordTransferEnd(TransferOutcome::Reset, Text(msg::Reset));
    if (!protocolFinished)
        Protocol1.CancelProtocol();
    PumpEvents(std::chrono::microseconds(0));
    progress->setValue(0);
    SetGoAction(GoAction::Connect);
    cmdGo->setEnabled(false);
    lblFilename->clear();
    transferFile.clear();
    mnuFileReview->setEnabled(false);
    if (handshake)
        handshake->ForgetUploadEnd();
    ComPort1.SetOpen(false);
    cmdLineFile.clear();
    lblMachine->clear();
    lblOperation->clear();
    transferDirection = 0;
    ShowStatus(msg::Reset);
    panCharsTotal->clear();
    panCharsTransferred->clear();
    LightsOff();
    UpdateTransferTimes(0, -1);
    resetRequested = true;
    protocolFinished = false;
    awaitingTrigger = false;
    savePending = false;
    SetTransferRunning(false);
}

void MainWindow::cmdStopClick()
{
    bool receiveEnded = false;
    if (sendActive) {
        stopRequested = true;
        cancelRequested = true;
        ShowStatus(msg::DownloadCancelled);
        panCharsTransferred->clear();
        panRemainingTime->clear();
        cmdGo->setEnabled(true);
    } else if (transferDirection == 2 && Protocol1.EndReceive()) {
        // An ASCII receive that has data ends as the line's silence would end it, and what
        // came is saved: the finish saves it when the End string came, else the save below.
        receiveEnded = true;
    } else {
        // Nothing received yet, or XMODEM (a part of an XMODEM file is never saved).
        Protocol1.CancelProtocol();
    }
    Timer2->stop();
    PumpEvents(std::chrono::microseconds(0));
    progress->setValue(0);
    // Only an upload has a received file to save: after a new Download choice it would
    // overwrite the program chosen for download. A save the finish has just tried is not
    // tried again at once.
    const bool finishTriedSave = receiveEnded && endStringSeen;
    if (savePending && transferDirection == 2 && !finishTriedSave && SaveUpload()) {
        savePending = false;
        panCharsTotal->clear();
        panCharsTransferred->clear();
        ShowStatus(msg::FileSaved);
    }
}

} // namespace tessel
