// What the protocol component and the port report while a transfer runs, the three timers and
// the time display.

#include "tessel/transfer/TransferSession.h"

#include "tessel/protocol/ProtocolCodes.h"
#include "tessel/transfer/MachineHandshake.h"
#include "tessel/transfer/SessionTexts.h"

#include <algorithm>

namespace tessel {

void TransferSession::ComPort1TriggerData(TriggerHandle handle)
{
    handshake_->TriggerFired(handle);
}

void TransferSession::Protocol1ProtocolStatus(uint16_t options)
{
    Q_UNUSED(options);
    const int status = Protocol1.ProtocolStatus();
    if (status == ProtocolStatus::psOK) {
        if (direction_ == TransferDirection::Upload) {
            if (!flags.endStringSeen)
                SetStatus(msg::UploadInProgress);
            SetFigure(TransferFigure::CharsTransferred, QString::number(Protocol1.BytesTransferred()));
        } else if (direction_ == TransferDirection::Download) {
            SetStatus(msg::DownloadInProgress);
            sentChars = Protocol1.BytesTransferred();
            totalChars = Protocol1.FileLength();
            SetFigure(TransferFigure::CharsTransferred, QString::number(sentChars));
            if (totalChars > 0)
                SetProgress(static_cast<int>(std::clamp<qint64>(sentChars * 100 / totalChars, 0, 100)));
        }
    } else if (status == ProtocolStatus::psProtocolHandshake) {
        SetStatus(msg::WaitingForMachine);
    }
}

void TransferSession::Protocol1ProtocolFinish(int errorCode)
{
    SetLights(false);
    Timer3.stop();
    SetFigure(TransferFigure::RemainingTime, QString());
    SetFigure(TransferFigure::CharsTransferred, QString());
    flags.protocolFinished = true;
    // The port closed under the transfer without Reset (an unplugged adapter): its closing
    // cancelled the protocol. The operator hears why, as from the own send loop.
    if (errorCode == ProtocolError::ecCancelRequested && !flags.resetRequested && !ComPort1.Open()) {
        LineLost();
        return;
    }

    // The End string may have come with the last bytes, its notice still on the way: the
    // watch has seen every byte the protocol received, so ask it now.
    if (direction_ == TransferDirection::Upload)
        UploadEndArrived();
    FinishInput in;
    in.direction = direction_;
    in.errorCode = errorCode;
    in.protocolStatus = Protocol1.ProtocolStatus();
    in.xmodem = machine_.IsXmodem();
    in.endStringSeen = flags.endStringSeen;
    const FinishOutcome out = FinishOutcomeFor(in);
    if (in.direction == TransferDirection::Upload)
        handshake_->ForgetUploadEnd();
    if (!out.shown) {
        SetTransferRunning(false);
        return;
    }

    const Message& message = FinishMessage(out.text);
    const QString status = out.appendErrorText ? Text(message) + ProtocolCodeText(errorCode) : Text(message);
    if (out.progressToZero)
        SetProgress(0);
    if (out.showBytesTransferred)
        SetFigure(TransferFigure::CharsTransferred, QString::number(Protocol1.BytesTransferred()));

    bool enableGo = true;
    TransferPhase ended = TransferPhase::Finished;
    switch (out.next) {
    case FinishNext::Nothing:
        SetStatusText(status, message.number);
        break;
    case FinishNext::EndHandshake:
        SetStatusText(status, message.number);
        enableGo = EndHandshake(false, false);
        break;
    case FinishNext::SaveUpload:
        flags.savePending = false;
        saveRemovesFill_ = out.removeXmodemFill;
        if (QString failure; SaveUploadNow(out.removeXmodemFill, &failure)) {
            SetStatusText(status, message.number);
            if (out.emptyCharsTotal)
                SetFigure(TransferFigure::CharsTotal, QString());
        } else {
            // Stop tries the save again. An XMODEM sender has not merely fallen silent: the
            // operator reads why the complete file was not saved.
            flags.savePending = true;
            ended = TransferPhase::AwaitingStop;
            if (in.xmodem)
                SetStatusText(failure);
            else
                SetStatus(msg::SenderStopped);
        }
        break;
    case FinishNext::AwaitStop:
        SetStatusText(status, message.number);
        saveRemovesFill_ = false;
        flags.savePending = true;
        ended = TransferPhase::AwaitingStop;
        break;
    }
    if (enableGo)
        SetGoEnabled(true);
    SetTransferRunning(false);
    // A Reset that ended the end handshake has already made the session idle.
    if (direction_ != TransferDirection::None)
        SetPhase(ended);
    if (IsFailure(out.text))
        SetAlarm(TransferAlarm::Failed);
    RecordFinish(out.text);
}

void TransferSession::Protocol1ProtocolError(int errorCode)
{
    SetStatus(msg::ProtocolError, QString::number(errorCode));
}

void TransferSession::ComPort1TriggerLineError(uint16_t errors)
{
    if (errors != 0)
        SetStatus(msg::LineError);
}

// --- time display -------------------------------------------------------------------------------

void TransferSession::UpdateTransferTimes(qint64 total, qint64 sent)
{
    // A restart (total below 0) and a stop (sent below 0) both empty the time panels.
    if (total < 0 || sent < 0) {
        if (total < 0) {
            transferClock_.Restart();
            totalChars = 0;
            sentChars = 0;
        } else {
            Timer3.stop();
        }
        for (TransferFigure figure : {TransferFigure::ElapsedTime, TransferFigure::Cps, TransferFigure::RemainingTime})
            SetFigure(figure, QString());
        return;
    }
    const TimeFigures figures = TimeFiguresAt(transferClock_.ElapsedMs(), total, sent);
    SetFigure(TransferFigure::ElapsedTime, figures.elapsed);
    if (figures.cps)
        SetFigure(TransferFigure::Cps, *figures.cps);
    if (figures.remaining)
        SetFigure(TransferFigure::RemainingTime, *figures.remaining);
}

void TransferSession::Timer1Timer()
{
    flags.delayPending = false;
    Timer1.stop();
}

void TransferSession::Timer2Timer()
{
    if (ComPort1.GetFlowState() == FlowState::fcXOutHold)
        SetStatus(msg::XoffReceived);
    else
        SetStatus(msg::DownloadInProgress);
}

void TransferSession::Timer3Timer()
{
    UpdateTransferTimes(totalChars, sentChars);
}

} // namespace tessel
