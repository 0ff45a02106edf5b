// The window as the view of its transfer session: the transfer commands and menu choices go to
// the session, and what the session reports is shown on the window's controls. The session
// asks its questions here: the file dialogs and the message boxes.

#include "tessel/app/MainWindow.h"
#include "tessel/app/MenuColumns.h"
#include "tessel/config/FolderText.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/widgets/Dialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace tessel {

namespace {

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

// Over the lamps when the last transfer ended badly; the status line has the whole reason.
constexpr Message kAlarmLineLost{0, "LINE LOST"};
constexpr Message kAlarmFailed{0, "TRANSFER FAILED"};

// The Go button's captions carry their keys: Alt+N, Alt+T, Alt+R (Alt+C opens the Communicate
// menu). A language file's caption is shown as the translator wrote it, with or without a &.
QString GoCaption(const Message& message, const char* withKey)
{
    const QString text = Text(message);
    return text == QLatin1String(message.english) ? QString::fromLatin1(withKey) : text;
}

// A machine folder from another system (C:\NC) does not exist here: start where the dialog would.
QString ExistingFolder(const QByteArray& folder)
{
    const QString path = FolderPath(folder);
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

} // namespace

// --- set-up, shutdown -----------------------------------------------------------------

void MainWindow::ShowSession()
{
    TransferSession& s = *session;
    connect(&s, &TransferSession::StatusChanged, this, [this](int, const QString& text) { lblStatus->setText(text); });
    connect(&s, &TransferSession::OperationChosen, this, [this](TransferDirection direction) {
        switch (direction) {
        case TransferDirection::Download: ShowOperation(msg::Download); break;
        case TransferDirection::Upload: ShowOperation(msg::Upload); break;
        case TransferDirection::None: lblOperation->clear(); break;
        }
    });
    connect(&s, &TransferSession::ChoiceChanged, this, &MainWindow::ShowChoice);
    connect(&s, &TransferSession::CommandsChanged, this, &MainWindow::ShowCommands);
    connect(&s, &TransferSession::FigureChanged, this, &MainWindow::ShowFigure);
    connect(&s, &TransferSession::ProgressChanged, progress, &QProgressBar::setValue);
    connect(&s, &TransferSession::LampsChanged, this, &MainWindow::ShowLamps);
    connect(&s, &TransferSession::AlarmChanged, this, &MainWindow::ShowAlarm);
    connect(&s, &TransferSession::SummaryChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            ClearTransferSummary();
        else
            ShowTransferSummary(text);
    });
    connect(&s, &TransferSession::RecordingChanged, this, &MainWindow::RecordingChanged);
    s.SetRecorder(&Recorder());
}

void MainWindow::SetUpTransfer()
{
    session->SetPaths(PortMapPathFor(configPath), translationPath);
}

void MainWindow::ShutdownTransfer()
{
    CloseTransferHistory();
    session->Shutdown();
}

// --- the session's reports ------------------------------------------------------------

void MainWindow::ShowChoice()
{
    lblMachine->setText(session->MachineName());
    lblFilename->setText(session->File());
}

void MainWindow::ShowCommands()
{
    const SessionCommands commands = session->Commands();
    switch (commands.go) {
    case GoAction::Connect: cmdGo->setText(GoCaption(msg::Connect, "Co&nnect")); break;
    case GoAction::Transmit: cmdGo->setText(GoCaption(msg::Transmit, "&Transmit")); break;
    case GoAction::Receive: cmdGo->setText(GoCaption(msg::Receive, "&Receive")); break;
    }
    cmdGo->setEnabled(commands.goEnabled);
    FocusNextStep(commands);
    mnuFileReview->setEnabled(commands.reviewEnabled);
    // The machine's record and the port must not change under a running transfer, and a new
    // Download or Upload choice would be wiped by the Reset that ends the running one.
    const bool running = commands.running;
    EnableSubmenu(mnuCommDownload, !running && !mnuCommDownload->actions().isEmpty());
    EnableSubmenu(mnuCommUpload, !running && !mnuCommUpload->actions().isEmpty());
    mnuConfigEdit->setEnabled(!running && !mnuConfigEdit->actions().isEmpty());
    mnuMachineList->setEnabled(!running);
    mnuCommTerminal->setEnabled(!running);
}

void MainWindow::FocusNextStep(const SessionCommands& commands)
{
    // After a choice the next step is Connect, after Connect it is Transmit or Receive: Enter
    // or Space there goes on, where on Reset it would throw the choice away.
    const TransferPhase phase = session->Phase();
    const bool stepWaits = commands.goEnabled && !commands.running
                           && (phase == TransferPhase::Chosen || phase == TransferPhase::Connected);
    if (!stepWaits) {
        focusedStep.reset();
        return;
    }
    if (focusedStep == commands.go)
        return;
    focusedStep = commands.go;
    cmdGo->setFocus(Qt::OtherFocusReason);
}

void MainWindow::ShowFigure(TransferFigure figure, const QString& text)
{
    switch (figure) {
    case TransferFigure::CharsTotal: panCharsTotal->setText(text); break;
    case TransferFigure::CharsTransferred: panCharsTransferred->setText(text); break;
    case TransferFigure::ElapsedTime: panElapsedTime->setText(text); break;
    case TransferFigure::RemainingTime: panRemainingTime->setText(text); break;
    case TransferFigure::Cps: panCPS->setText(text); break;
    }
}

void MainWindow::ShowLamps(LampMode mode)
{
    if (!lightControl)
        return;
    if (mode == LampMode::Dark)
        lightControl->AllDark();
    else
        lightControl->SetMonitoring(mode == LampMode::Monitoring);
}

void MainWindow::ShowAlarm(TransferAlarm alarm)
{
    switch (alarm) {
    case TransferAlarm::None: break;
    case TransferAlarm::LineLost: lblAlarm->setText(Text(kAlarmLineLost)); break;
    case TransferAlarm::Failed: lblAlarm->setText(Text(kAlarmFailed)); break;
    }
    // The status line says why; the tip repeats it where the operator looks.
    lblAlarm->setToolTip(session->StatusText());
    lblAlarm->setVisible(alarm != TransferAlarm::None);
    lblAlarm->raise();
}

// --- the session's questions ----------------------------------------------------------

QString MainWindow::ChooseDownloadFile(const MachineConfig& machine)
{
    FileDialogRequest request;
    request.directory = ExistingFolder(machine.downloadDir);
    request.filters = {ProgramFilter(machine.downloadExt), AllFilesFilter()};
    request.fileMustExist = true;
    return AppDialogs().OpenFile(request);
}

QString MainWindow::ChooseUploadFile(const MachineConfig& machine)
{
    const QString ext = QString::fromLatin1(machine.uploadExt);
    FileDialogRequest request;
    request.directory = ExistingFolder(machine.uploadDir);
    request.filters = {ProgramFilter(machine.uploadExt), AllFilesFilter()};
    request.defaultSuffix = ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext;
    request.overwritePrompt = true;
    request.pathMustExist = true;
    return AppDialogs().SaveFile(request);
}

void MainWindow::ReportFailure(const QString& text)
{
    ShowMessageBox(text);
}

// --- commands ------------------------------------------------------------------------------------

int MainWindow::ChooseMachine(const QAction* item)
{
    machineTable.currentMachine = item->data().toInt();
    return std::clamp(machineTable.currentMachine, 0, kMachineSlots - 1);
}

void MainWindow::mnuCommDownloadClick(QAction* item)
{
    const int index = ChooseMachine(item);
    session->ChooseDownload(index, machineTable.machines[static_cast<std::size_t>(index)]);
}

void MainWindow::mnuCommUploadClick(QAction* item)
{
    const int index = ChooseMachine(item);
    session->ChooseUpload(index, machineTable.machines[static_cast<std::size_t>(index)]);
}

void MainWindow::cmdGoClick()
{
    if (!ProgramCheckAllowsTransmit())
        return;
    session->Go();
}

void MainWindow::cmdResetClick()
{
    session->Reset();
}

void MainWindow::cmdStopClick()
{
    session->Stop();
}

} // namespace tessel
