#pragma once
// How a protocol transfer ended, as the operator is told: the finish event's error code and
// the protocol's last status, by direction, decide the status text and what happens next.

#include "tessel/protocol/ProtocolCodes.h"

#include <cstdint>

namespace tessel {

enum class TransferDirection { None = 0, Download = 1, Upload = 2 };

// The finish texts; two share a number where a language file has one text for both.
enum class FinishText {
    DownloadFatalTimeout,   // 191 "Download stopped due to fatal time out"
    UnableToHandshake,      // 199
    DownloadCancelled,      // 186 "Download cancelled"
    DownloadStoppedError,   // 192 "Download stopped " and the protocol's error text
    DownloadComplete,       // 189
    DownloadTimeout,        // 191 "Download stopped due to timeout"
    DownloadStopped,        // 192 "Download stopped"
    UploadFatalTimeout,     // 194 "Upload stopped due to fatal time out"
    UploadCancelled,        // 186 "Upload cancelled"
    UploadStoppedError,     // 196 "Upload stopped " and the protocol's error text
    UploadComplete,         // 193
    UploadTimeout,          // 194 "Upload stopped due to time out"
    EndOfDataSaved,         // 195 "End-of-data received - File Saved"
    SenderStopped,          // 185 "... Press Stop to save file"
};

enum class FinishNext {
    Nothing,
    EndHandshake,   // a download went out whole: run the end handshake (End string case-sensitive)
    SaveUpload,     // save the received file now; the text is shown only when the save succeeded,
                    // otherwise SenderStopped and savePending, so Stop can try again
    AwaitStop,      // set savePending: Stop saves
};

struct FinishInput {
    TransferDirection direction = TransferDirection::None;
    int errorCode = 0;
    int protocolStatus = 0;
    bool xmodem = false;          // the machine's protocol is an XMODEM variant
    bool endStringSeen = false;
};

struct FinishOutcome {
    FinishText text = FinishText::DownloadStopped;
    FinishNext next = FinishNext::Nothing;
    bool appendErrorText = false;       // the protocol's text for the error code follows
    bool progressToZero = false;
    bool showBytesTransferred = false;  // panCharsTransferred := BytesTransferred
    bool emptyCharsTotal = false;
    bool removeXmodemFill = false;      // the save drops the trailing Ctrl-Z fill
    bool shown = true;                  // false: nothing to show (direction none)
};

FinishOutcome FinishOutcomeFor(const FinishInput& input);

// The finishes in which the transfer failed: timeouts, a handshake that never came, errors.
// Complete, cancelled by the operator and received are no failures.
bool IsFailure(FinishText text);

} // namespace tessel
