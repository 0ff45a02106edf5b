#include "tessel/transfer/SessionTexts.h"

namespace tessel {

QString WithDetail(const Message& message, const QString& detail)
{
    const QString text = Text(message);
    if (detail.isEmpty())
        return text;
    return text.endsWith(QLatin1Char(' ')) ? text + detail : text + QLatin1Char('\n') + detail;
}

QString OnOneLine(const Message& message, const QString& detail)
{
    const QString text = Text(message);
    if (detail.isEmpty() || text.endsWith(QLatin1Char(' ')))
        return text + detail;
    return text + QLatin1Char(' ') + detail;
}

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

} // namespace tessel
