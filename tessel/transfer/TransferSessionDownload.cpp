// A download: the program prepared for the machine on Connect, the Start/Ready handshake, the
// program sent by the own send loop (Xon/Xoff) or by the protocol, and the Stop/End handshake.

#include "tessel/transfer/TransferSession.h"

#include "tessel/platform/system/TempFolder.h"
#include "tessel/transfer/ComPortLine.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tessel/transfer/MachineHandshake.h"
#include "tessel/transfer/SendLoop.h"
#include "tessel/transfer/SessionTexts.h"
#include "tessel/transfer/WaitPump.h"

#include <QFile>

#include <algorithm>

namespace tessel {

namespace {

// The line to the machine went away under a transfer (an unplugged adapter).
constexpr Message kLineLost{0, "Port closed: the line to the machine tool was lost"};
// When the prepared file cannot be read for sending; file and reason follow.
constexpr Message kPreparedUnreadable{0, "Unable to read file "};
// The restart block and the program's count of blocks follow.
constexpr Message kRestartBeyondEnd{0, "The restart block %1 is beyond the end of the program, which has %2 blocks."};
// The reason when reading ended without an error but not at the file's size.
constexpr Message kShortRead{0, "%1 of %2 bytes read"};

} // namespace

CodeTable TransferSession::MachineCodeTable() const
{
    return machine_.IsEia() ? BuildCodeTable(translationPath_) : BuiltInCodeTable();
}

bool TransferSession::PrepareDownload()
{
    restartChanged = false;
    if (!preparedPath.isEmpty())
        QFile::remove(preparedPath);
    preparedPath = TempFileName(QStringLiteral("tsl"), 0);
    codeTable = MachineCodeTable();
    const PreparationResult result = PrepareDownloadFile(
        machine_, File(), preparedPath, RestartSettings{startBlock, downloadPrefix}, codeTable);
    if (!result.ok) {
        questions_.ReportFailure(WithDetail(result.message, result.detail));
        return false;
    }
    // A restart block the program no longer reaches (it was shortened after Set Block) would
    // send nothing and still end as complete.
    if (startBlock > result.sourceLines) {
        questions_.ReportFailure(Text(kRestartBeyondEnd).arg(startBlock).arg(result.sourceLines));
        return false;
    }
    eolChar = result.eolChar;
    Protocol1.SetAsciiEOLChar(eolChar);
    SetFigure(TransferFigure::CharsTotal, QString::number(result.charsTotal));
    return true;
}

bool TransferSession::StartDownload()
{
    UpdateTransferTimes(-1, 0);
    Timer3.start();
    SetProgress(0);
    const auto waiting = [this] { SetStatus(msg::WaitingForMachine); };

    HandshakeEnd end = handshake_->WaitForCts(waiting);
    if (end == HandshakeEnd::Done)
        end = handshake_->StartOfDownload(machine_.triggers[DownloadStart], machine_.triggers[DownloadReady], waiting);
    if (end == HandshakeEnd::LineLost)
        LineLost();
    if (end != HandshakeEnd::Done)
        return false;

    SetStatus(msg::MachineReady);
    SetPhase(TransferPhase::Sending);
    if (ComPort1.GetSWFlowOptions() != SWFlowOptions::swfNone) {
        SendPreparedFile();
        Timer3.stop();
        SetFigure(TransferFigure::RemainingTime, QString());
    } else {
        flags.sendActive = false;
        Protocol1.SetFileMask(preparedPath);
        Protocol1.StartTransmit();
    }
    return true;
}

void TransferSession::SendPreparedFile()
{
    // Nothing goes out when the file cannot be read; Go stays disabled until Reset.
    QFile file(preparedPath);
    if (!file.open(QIODevice::ReadOnly)) {
        questions_.ReportFailure(WithDetail(kPreparedUnreadable,
                                            QStringLiteral("%1 (%2)").arg(preparedPath, file.errorString())));
        SetTransferRunning(false);
        return;
    }

    Timer1.stop();
    // A coarse timer may fire a little early; the machine needs the whole delay.
    Timer1.setTimerType(Qt::PreciseTimer);
    if (machine_.blockDelay > 1)
        Timer1.setInterval(machine_.blockDelay);
    Timer2.start();
    totalChars = file.size();
    SetStatus(msg::DownloadInProgress);
    SetProgress(0);

    SendHooks hooks;
    hooks.pump = &PumpEvents;
    hooks.startBlockDelay = [this] {
        flags.delayPending = true;
        Timer1.start();
    };
    hooks.progress = [this](qint64 sent) {
        sentChars = sent;
        if (sent > kProgressThreshold)
            ShowSendProgress();
    };
    // What waits in the port now (the Start string) is not the program.
    programStartWritten_ = ComPort1.DataWritten() + uint64_t(ComPort1.OutBuffUsed());
    // The program is read as it goes out: a program of any size needs no more memory than a few runs.
    const SendResult result = SendPreparedData(*comLine_, flags, file, eolChar, machine_.blockDelay, hooks);

    switch (result) {
    case SendResult::Cancelled:
        Reset();
        return;
    case SendResult::ProgramUnreadable: {
        // Not a shortage of memory: the file failed, or did not give what its size promised.
        const QString reason = file.error() != QFileDevice::NoError
            ? file.errorString()
            : Text(kShortRead).arg(file.pos()).arg(totalChars);
        const QString detail = QStringLiteral("%1 (%2)").arg(preparedPath, reason);
        RecordTransferEnd(TransferOutcome::Failed, Text(kPreparedUnreadable) + detail);
        Reset();
        questions_.ReportFailure(WithDetail(kPreparedUnreadable, detail));
        return;
    }
    case SendResult::Stopped:
        SetTransferRunning(false);
        SetPhase(TransferPhase::Finished);
        RecordTransferEnd(TransferOutcome::Cancelled);
        return;
    case SendResult::LineLost:
        LineLost();
        return;
    case SendResult::Complete:
        break;
    }
    Timer2.stop();
    SetStatus(msg::DownloadComplete);
    SetProgress(0);
    SetFigure(TransferFigure::CharsTransferred, QString());
    SetFigure(TransferFigure::RemainingTime, QString());
    Timer3.stop();
    if (!EndHandshake(true, true))
        return;
    SetLights(false);
    SetGoEnabled(true);
    SetTransferRunning(false);
    SetPhase(TransferPhase::Finished);
    RecordTransferEnd(TransferOutcome::Complete);
}

bool TransferSession::EndHandshake(bool ignoreCase, bool ownLoop)
{
    const QByteArray& endText = machine_.triggers[DownloadEnd];
    SetPhase(TransferPhase::Handshaking);
    const HandshakeEnd end = handshake_->EndOfDownload(
        machine_.triggers[DownloadStop], endText, ignoreCase, ownLoop,
        [this] { SetStatus(msg::FileSentWaiting); });
    switch (end) {
    case HandshakeEnd::Reset: return false;
    case HandshakeEnd::LineLost: LineLost(); return false;
    case HandshakeEnd::Done: break;
    }
    if (!endText.isEmpty())
        SetStatus(msg::MachineCompletion);
    return true;
}

void TransferSession::LineLost()
{
    // What is left of the port is closed; the machine and the file stay chosen, so that once
    // the cable is back in, Connect tries again. The status says why, the alarm shows it.
    flags.sendActive = false;
    Timer2.stop();
    RecordTransferEnd(TransferOutcome::LineLost, Text(kLineLost));
    (void)KeepReceivedProgram();
    CloseTransfer();
    SetPhase(TransferPhase::Chosen);
    SetGoEnabled(!transferFile_.isEmpty());
    SetTransferRunning(false);
    SetStatus(kLineLost);
    SetAlarm(TransferAlarm::LineLost);
}

void TransferSession::ShowSendProgress()
{
    if (totalChars <= 0)
        return;
    SetProgress(static_cast<int>(std::clamp<qint64>(sentChars * 100 / totalChars, 0, 100)));
    SetFigure(TransferFigure::CharsTransferred, QString::number(sentChars));
}

} // namespace tessel
