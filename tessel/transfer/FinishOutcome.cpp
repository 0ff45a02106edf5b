#include "tessel/transfer/FinishOutcome.h"

namespace tessel {

namespace {

FinishOutcome Download(const FinishInput& in)
{
    FinishOutcome out;
    if (in.errorCode == ProtocolError::ecTimeout) {
        out.text = in.xmodem && in.protocolStatus == ProtocolStatus::psProtocolHandshake
            ? FinishText::UnableToHandshake
            : FinishText::DownloadFatalTimeout;
    } else if (in.errorCode == ProtocolError::ecCancelRequested) {
        out.text = FinishText::DownloadCancelled;
        out.progressToZero = true;
    } else if (in.errorCode != 0) {
        out.text = FinishText::DownloadStoppedError;
        out.appendErrorText = true;
    } else if (in.protocolStatus == ProtocolStatus::psEndFile) {
        out.text = FinishText::DownloadComplete;
        out.progressToZero = true;
        out.next = FinishNext::EndHandshake;
    } else if (in.protocolStatus == ProtocolStatus::psTimeout) {
        out.text = FinishText::DownloadTimeout;
    } else {
        out.text = FinishText::DownloadStopped;
    }
    return out;
}

FinishOutcome Upload(const FinishInput& in)
{
    FinishOutcome out;
    if (in.errorCode == ProtocolError::ecTimeout) {
        out.text = FinishText::UploadFatalTimeout;
    } else if (in.errorCode == ProtocolError::ecCancelRequested) {
        out.text = FinishText::UploadCancelled;
        out.progressToZero = true;
    } else if (in.errorCode != 0) {
        out.text = FinishText::UploadStoppedError;
        out.appendErrorText = true;
    } else if (in.protocolStatus == ProtocolStatus::psEndFile) {
        // The XMODEM sender's end of transmission: the file is complete, so it is saved now.
        out.text = FinishText::UploadComplete;
        out.progressToZero = true;
        out.next = FinishNext::SaveUpload;
        out.removeXmodemFill = in.xmodem;
    } else if (in.protocolStatus == ProtocolStatus::psTimeout) {
        out.text = FinishText::UploadTimeout;
        out.showBytesTransferred = true;
    } else if (in.endStringSeen) {
        out.text = FinishText::EndOfDataSaved;
        out.next = FinishNext::SaveUpload;
        out.emptyCharsTotal = true;
        out.showBytesTransferred = true;
    } else {
        out.text = FinishText::SenderStopped;
        out.next = FinishNext::AwaitStop;
        out.showBytesTransferred = true;
    }
    return out;
}

} // namespace

FinishOutcome FinishOutcomeFor(const FinishInput& input)
{
    switch (input.direction) {
    case TransferDirection::Download: return Download(input);
    case TransferDirection::Upload: return Upload(input);
    case TransferDirection::None: break;
    }
    FinishOutcome none;
    none.shown = false;
    return none;
}

bool IsFailure(FinishText text)
{
    switch (text) {
    case FinishText::DownloadFatalTimeout:
    case FinishText::UnableToHandshake:
    case FinishText::DownloadStoppedError:
    case FinishText::DownloadTimeout:
    case FinishText::DownloadStopped:
    case FinishText::UploadFatalTimeout:
    case FinishText::UploadStoppedError:
    case FinishText::UploadTimeout:
        return true;
    case FinishText::DownloadComplete:
    case FinishText::DownloadCancelled:
    case FinishText::UploadCancelled:
    case FinishText::UploadComplete:
    case FinishText::EndOfDataSaved:
    case FinishText::SenderStopped:
        return false;
    }
    return true;
}

} // namespace tessel
