// An upload: the Start/Ready handshake, the watch for the End string, the protocol's receive,
// and the save of what came through the machine's filters into the file the operator named.

#include "tessel/transfer/TransferSession.h"

#include "tessel/platform/system/TempFolder.h"
#include "tessel/protocol/ProtocolTypes.h"
#include "tessel/transfer/MachineHandshake.h"
#include "tessel/transfer/SessionTexts.h"
#include "tessel/transfer/UploadSave.h"

#include <QFile>

namespace tessel {

bool TransferSession::StartUpload()
{
    flags.endStringSeen = false;
    if (!preparedPath.isEmpty())
        QFile::remove(preparedPath);
    preparedPath = TempFileName(QStringLiteral("tsl"), options_.uploadTempNumber);
    if (options_.uploadTempNumber != 0)
        QFile::remove(preparedPath);
    SetProgress(0);

    HandshakeEnd end = HandshakeEnd::Done;
    if (machineStarted_) {
        // Quiet for the end-of-file time without its Ready string: the machine sends none.
        end = handshake_->StartOfMachineUpload(machine_.triggers[UploadReady],
                                               std::chrono::milliseconds(Protocol1.AsciiEOFTimeout() * kMsPerTick));
    } else {
        end = handshake_->StartOfUpload(machine_.triggers[UploadStart], machine_.triggers[UploadReady],
                                        [this] { SetStatus(msg::WaitingForMachine); });
    }
    if (end == HandshakeEnd::Done) {
        SetStatus(msg::WaitingForData);
        SetPhase(TransferPhase::Receiving);
        // A unique name is made as an empty file to hold it: the protocol writes into that file
        // rather than beside it under another name.
        if (options_.uploadTempNumber == 0)
            Protocol1.SetWriteFailAction(WriteFailRule::wfWriteAnyway);
        Protocol1.SetFileName(preparedPath);
        if (handshake_->ArmUploadEnd(machine_.triggers[UploadEnd], machine_.triggers[UploadStop]))
            SetStatus(msg::EndOfDataClosing);
        // The XMODEM sender waits for our handshake: waiting for its first byte would wait forever.
        if (!machine_.IsXmodem())
            end = handshake_->WaitForFirstByte();
    }
    if (end == HandshakeEnd::LineLost)
        LineLost();
    if (end != HandshakeEnd::Done)
        return false;
    Protocol1.StartReceive();
    return true;
}

bool TransferSession::SaveUpload()
{
    return SaveUploadNow(saveRemovesFill_);
}

bool TransferSession::SaveUploadNow(bool removeXmodemFill, QString* failure)
{
    const CodeTable table = MachineCodeTable();
    const QString target = File();
    // The Ctrl-Z that ended an ASCII receive marks the end of the tape, not a program line.
    const ReceivedEnd end = removeXmodemFill      ? ReceivedEnd::XmodemFill
                            : !machine_.IsXmodem() ? ReceivedEnd::EndMarker
                                                   : ReceivedEnd::AsIs;
    const UploadSaveResult result = SaveUploadFile(machine_, preparedPath, target, table, end);
    RecordUploadSave(result.ok, target);
    if (!result.ok) {
        questions_.ReportFailure(WithDetail(result.message, result.detail));
        if (failure)
            *failure = OnOneLine(result.message, result.detail);
    }
    return result.ok;
}

void TransferSession::UploadEndArrived()
{
    if (handshake_->UploadEndArrived(machine_.triggers[UploadStop]))
        SetStatus(msg::EndOfDataClosing);
}

} // namespace tessel
