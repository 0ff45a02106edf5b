// The session's commands (choices, Go, Reset, Stop) and the state its owner shows.

#include "tessel/transfer/TransferSession.h"

#include "tessel/platform/system/TempFolder.h"
#include "tessel/protocol/SelectProtocol.h"
#include "tessel/transfer/ComPortLine.h"
#include "tessel/transfer/MachineHandshake.h"
#include "tessel/transfer/PortSetup.h"
#include "tessel/transfer/WaitPump.h"

#include <QFile>
#include <QFileInfo>

namespace tessel {

namespace {

// The protocol's design wait per handshake attempt, in ticks.
constexpr uint32_t kHandshakeWaitTicks = 182;

// A name typed without extension is saved with the machine's upload extension.
QString WithUploadExtension(QString chosen, const QByteArray& uploadExt)
{
    const QString ext = QString::fromLatin1(uploadExt);
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty() || ext.isEmpty())
        return chosen;
    if (chosen.endsWith(QLatin1Char('.')))
        chosen.chop(1);
    return chosen + (ext.startsWith(QLatin1Char('.')) ? ext : QLatin1Char('.') + ext);
}

} // namespace

TransferSession::TransferSession(TransferQuestions& questions, SessionOptions options, QObject* parent)
    : QObject(parent), questions_(questions), options_(options)
{
    comLine_ = std::make_unique<ComPortLine>(ComPort1);
    handshake_ = std::make_unique<MachineHandshake>(*comLine_, flags, &PumpEvents);
    // The watch for the upload End string runs on the port's thread.
    handshake_->SetUploadEndNotice([this] {
        QMetaObject::invokeMethod(this, [this] { UploadEndArrived(); }, Qt::QueuedConnection);
    });
    ApplyPortDesignSettings(ComPort1);
    connect(&ComPort1, &ComPort::OnTriggerData, this, &TransferSession::ComPort1TriggerData);
    connect(&ComPort1, &ComPort::OnTriggerLineError, this, &TransferSession::ComPort1TriggerLineError);
    Protocol1.SetComPort(&ComPort1);
    ApplyMainWindowProtocolDesign(Protocol1);
    Protocol1.SetHandshakeWait(kHandshakeWaitTicks);
    Protocol1.OnProtocolStatus = [this](uint16_t options) { Protocol1ProtocolStatus(options); };
    Protocol1.OnProtocolFinish = [this](int code) { Protocol1ProtocolFinish(code); };
    Protocol1.OnProtocolError = [this](int code) { Protocol1ProtocolError(code); };

    Timer1.setInterval(kTimer1Interval);
    connect(&Timer1, &QTimer::timeout, this, &TransferSession::Timer1Timer);
    Timer1.start();
    Timer2.setInterval(kTimer2Interval);
    connect(&Timer2, &QTimer::timeout, this, &TransferSession::Timer2Timer);
    Timer3.setInterval(kTimer3Interval);
    connect(&Timer3, &QTimer::timeout, this, &TransferSession::Timer3Timer);
}

TransferSession::~TransferSession()
{
    // The owner may be half gone: it hears nothing more.
    blockSignals(true);
    Shutdown();
}

void TransferSession::SetPaths(const QString& portMapPath, const QString& translationPath)
{
    portMapPath_ = portMapPath;
    translationPath_ = translationPath;
}

SessionCommands TransferSession::Commands() const
{
    return SessionCommands{goAction_, goEnabled_, reviewEnabled_, running_};
}

QString TransferSession::MachineName() const
{
    return direction_ == TransferDirection::None ? QString() : QString::fromLatin1(machine_.name);
}

// --- display ----------------------------------------------------------------------------------

void TransferSession::SetStatus(const Message& message)
{
    SetStatusText(Text(message), message.number);
}

void TransferSession::SetStatus(const Message& message, const QString& rest)
{
    SetStatusText(Text(message) + rest, message.number);
}

void TransferSession::SetStatusText(const QString& text, int number)
{
    statusText_ = text;
    emit StatusChanged(number, text);
}

void TransferSession::SetFigure(TransferFigure figure, const QString& text)
{
    emit FigureChanged(figure, text);
}

void TransferSession::SetProgress(int percent)
{
    emit ProgressChanged(percent);
}

void TransferSession::SetPhase(TransferPhase phase)
{
    if (phase_ == phase)
        return;
    phase_ = phase;
    emit PhaseChanged(phase);
}

void TransferSession::SetGoAction(GoAction action)
{
    goAction_ = action;
    emit CommandsChanged();
}

void TransferSession::SetGoEnabled(bool enabled)
{
    goEnabled_ = enabled;
    emit CommandsChanged();
}

void TransferSession::SetReviewEnabled(bool enabled)
{
    reviewEnabled_ = enabled;
    emit CommandsChanged();
}

void TransferSession::SetTransferRunning(bool running)
{
    running_ = running;
    // A program being sent is not reviewed: the review would hold the machine until it closed.
    reviewEnabled_ = !running && direction_ == TransferDirection::Download && !File().isEmpty();
    emit CommandsChanged();
}

void TransferSession::SetLights(bool monitoring)
{
    // The lamps show the line only while a transfer is set up or running.
    emit LampsChanged(monitoring ? LampMode::Monitoring : LampMode::Still);
}

void TransferSession::LightsOff()
{
    emit LampsChanged(LampMode::Dark);
}

void TransferSession::SetAlarm(TransferAlarm alarm)
{
    if (alarm == alarm_)
        return;
    alarm_ = alarm;
    emit AlarmChanged(alarm);
}

// --- port and protocol -------------------------------------------------------------------

bool TransferSession::OpenMachinePort()
{
    return OpenPortWithSettings(machine_);
}

bool TransferSession::OpenPortWithSettings(const MachineConfig& settings)
{
    UpdateTransferTimes(-1, 0);
    ComPort1.PortMapPath = portMapPath_;
    const PortOpenOutcome outcome = OpenPortForMachine(ComPort1, settings);
    SetStatusText(outcome.StatusText(Text(outcome.message)), outcome.message.number);
    return outcome.ok;
}

bool TransferSession::SelectProtocol()
{
    return tessel::SelectProtocol(Protocol1, machine_);
}

// --- choices ---------------------------------------------------------------------------------

void TransferSession::OfferCommandLineFile(const QString& file)
{
    pendingFile_ = file;
    emit ChoiceChanged();
}

void TransferSession::Choose(TransferDirection direction, int index, const MachineConfig& machine)
{
    SetAlarm(TransferAlarm::None);
    flags.savePending = false;
    machineIndex_ = index;
    machine_ = machine;
    direction_ = direction;
    // A new download starts from the program's first block until the review window says otherwise.
    if (direction == TransferDirection::Download) {
        startBlock = 0;
        downloadPrefix.clear();
    }
    SetPhase(TransferPhase::Chosen);
    emit OperationChosen(direction);
    emit ChoiceChanged();
}

void TransferSession::ChooseDownload(int index, const MachineConfig& machine)
{
    if (!KeepReceivedProgram())
        return;
    if (pendingFile_.isEmpty())
        Reset();
    Choose(TransferDirection::Download, index, machine);
    if (!pendingFile_.isEmpty()) {
        // The file named on the command line is used once.
        transferFile_ = std::exchange(pendingFile_, QString());
    } else {
        transferFile_.clear();
        emit ChoiceChanged();
        transferFile_ = questions_.ChooseDownloadFile(machine_);
        emit ChoiceChanged();
    }
    ShowChoiceReady(true);
}

void TransferSession::ShowChoiceReady(bool reviewable)
{
    const bool haveFile = !transferFile_.isEmpty();
    SetGoEnabled(haveFile);
    SetReviewEnabled(reviewable && haveFile);
    SetStatus(haveFile ? msg::Ready : msg::NoFileSpecified);
}

void TransferSession::ChooseCommandLineDownload(int index, const MachineConfig& machine)
{
    Choose(TransferDirection::Download, index, machine);
    if (!File().isEmpty()) {
        SetReviewEnabled(true);
        SetGoEnabled(true);
        SetStatus(msg::Ready);
    }
}

void TransferSession::ChooseUpload(int index, const MachineConfig& machine)
{
    if (!KeepReceivedProgram())
        return;
    Reset();
    Choose(TransferDirection::Upload, index, machine);
    transferFile_ = WithUploadExtension(questions_.ChooseUploadFile(machine_), machine_.uploadExt);
    emit ChoiceChanged();
    ShowChoiceReady(false);
}

bool TransferSession::ReceiveFromMachine(int index, const MachineConfig& machine)
{
    if (running_ || !ComPort1.Open() || machine.IsXmodem() || !KeepReceivedProgram())
        return false;
    Choose(TransferDirection::Upload, index, machine);
    transferFile_ = WithUploadExtension(questions_.ChooseUploadFile(machine_), machine_.uploadExt);
    emit ChoiceChanged();
    ShowChoiceReady(false);
    if (transferFile_.isEmpty() || !SelectProtocol())
        return false;
    // Connected as it is: opening the port again would drop what the machine has sent.
    SetGoAction(GoAction::Receive);
    SetPhase(TransferPhase::Connected);
    machineStarted_ = true;
    Go();
    machineStarted_ = false;
    return true;
}

void TransferSession::MachineEdited(int index, const MachineConfig& machine)
{
    if (direction_ != TransferDirection::None && index == machineIndex_ && !running_)
        machine_ = machine;
}

// --- Go, Reset, Stop ---------------------------------------------------------------------------

void TransferSession::Go()
{
    // Receive again, or Connect after a new choice, would start over the program that came.
    if (!KeepReceivedProgram())
        return;
    SetLights(true);
    SetStatusText(QString());
    flags.resetRequested = false;
    flags.savePending = false;
    // A file named on the command line with -m is ready without a Download choice.
    if (transferFile_.isEmpty())
        transferFile_ = pendingFile_;

    switch (goAction_) {
    case GoAction::Connect:
        if (!OpenMachinePort() || !SelectProtocol())
            return;
        if (direction_ == TransferDirection::Download) {
            if (PrepareDownload()) {
                SetGoAction(GoAction::Transmit);
                SetPhase(TransferPhase::Connected);
            } else {
                Reset();
            }
        } else if (direction_ == TransferDirection::Upload) {
            SetGoAction(GoAction::Receive);
            SetPhase(TransferPhase::Connected);
        }
        return;
    case GoAction::Transmit:
        SetAlarm(TransferAlarm::None);
        SetGoEnabled(false);
        SetTransferRunning(true);
        if (restartChanged && !PrepareDownload()) {
            Reset();
            return;
        }
        RecordTransferStart();
        flags.protocolFinished = false;
        SetPhase(TransferPhase::Handshaking);
        // False: the handshake ended without Ready (Reset, a lost line), and the Reset that
        // ended it has already put everything back; or the owner is going away (Shutdown).
        if (!StartDownload())
            Q_ASSERT(!running_ || flags.resetRequested);
        return;
    case GoAction::Receive:
        SetAlarm(TransferAlarm::None);
        SetGoEnabled(false);
        SetTransferRunning(true);
        RecordTransferStart();
        flags.protocolFinished = false;
        SetPhase(TransferPhase::Handshaking);
        if (!StartUpload())
            Q_ASSERT(!running_ || flags.resetRequested);
        return;
    }
}

void TransferSession::Reset()
{
    Timer2.stop();
    // The send loop discards its output first and then comes back here.
    if (flags.sendActive) {
        flags.cancelRequested = true;
        return;
    }
    RecordTransferEnd(TransferOutcome::Reset, Text(msg::Reset));
    // Reset is the way out, also when the disk is full: it tries the save once and goes on.
    (void)KeepReceivedProgram();
    SetGoEnabled(false);
    CloseTransfer();
    SetGoEnabled(false);   // a finish that the cancel brought may have enabled it
    transferFile_.clear();
    pendingFile_.clear();
    direction_ = TransferDirection::None;
    emit ChoiceChanged();
    emit OperationChosen(TransferDirection::None);
    SetStatus(msg::Reset);
    SetTransferRunning(false);
    SetPhase(TransferPhase::Idle);
}

void TransferSession::CloseTransfer()
{
    if (!flags.protocolFinished)
        Protocol1.CancelProtocol();
    PumpEvents(std::chrono::microseconds(0));
    SetProgress(0);
    SetGoAction(GoAction::Connect);
    handshake_->ForgetUploadEnd();
    ComPort1.SetOpen(false);
    SetFigure(TransferFigure::CharsTotal, QString());
    SetFigure(TransferFigure::CharsTransferred, QString());
    LightsOff();
    UpdateTransferTimes(0, -1);
    // Every wait still running ends at its next test.
    flags.resetRequested = true;
    flags.protocolFinished = false;
    flags.awaitingTrigger = false;
    flags.savePending = false;
}

void TransferSession::Stop()
{
    bool receiveEnded = false;
    if (flags.sendActive) {
        flags.stopRequested = true;
        flags.cancelRequested = true;
        SetStatus(msg::DownloadCancelled);
        SetFigure(TransferFigure::CharsTransferred, QString());
        SetFigure(TransferFigure::RemainingTime, QString());
        SetGoEnabled(true);
    } else if (direction_ == TransferDirection::Upload && Protocol1.EndReceive()) {
        // An ASCII receive that has data ends as the line's silence would end it, and what
        // came is saved: the finish saves it when the End string came, else the save below.
        receiveEnded = true;
    } else {
        // Nothing received yet, or XMODEM (a part of an XMODEM file is never saved).
        Protocol1.CancelProtocol();
    }
    Timer2.stop();
    PumpEvents(std::chrono::microseconds(0));
    SetProgress(0);
    // A save the finish has just tried is not tried again at once.
    const bool finishTriedSave = receiveEnded && flags.endStringSeen;
    if (!finishTriedSave)
        (void)KeepReceivedProgram();
}

bool TransferSession::KeepReceivedProgram()
{
    // Only an upload has a received file to save: a download's would overwrite its program.
    if (!flags.savePending || direction_ != TransferDirection::Upload)
        return true;
    if (!SaveUpload())
        return false;
    flags.savePending = false;
    SetFigure(TransferFigure::CharsTotal, QString());
    SetFigure(TransferFigure::CharsTransferred, QString());
    SetStatus(msg::FileSaved);
    SetPhase(TransferPhase::Finished);
    return true;
}

void TransferSession::Shutdown()
{
    Timer1.stop();
    Timer2.stop();
    Timer3.stop();
    // Every wait loop still running ends at its next test.
    flags.resetRequested = true;
    flags.cancelRequested = true;
    flags.awaitingTrigger = false;
    flags.delayPending = false;
    if (!flags.protocolFinished)
        Protocol1.CancelProtocol();
    ComPort1.SetOpen(false);
    if (!preparedPath.isEmpty())
        QFile::remove(preparedPath);
    preparedPath.clear();
}

} // namespace tessel
