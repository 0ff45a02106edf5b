#pragma once
// One row of the transfer history: what went to which machine or came from it, when, and how
// it ended. A row is written when the transfer starts (outcome "running") and completed when
// it ends, so a program that dies in between leaves a row the next start marks "interrupted".

#include <QDateTime>
#include <QString>
#include <optional>

namespace tessel {

// How a transfer ended. The codes are what the history file and its CSV export hold; they
// never change with the language.
enum class TransferOutcome {
    Running,       // the row is open: the transfer has not ended yet
    Complete,      // a download went out whole (and the machine's End string came, if set)
    Cancelled,     // Stop ended it
    Reset,         // Reset ended it
    LineLost,      // the port went away under it
    Failed,        // time-out, protocol error, no handshake
    Saved,         // an upload was received and saved into the operator's file
    NotSaved,      // an upload was received but is not (yet) in the operator's file
    Interrupted,   // Tessel ended before the transfer did
};

enum class HistoryDirection { Download, Upload };

// "complete", "line lost", ...; empty for an unknown value.
QString OutcomeCode(TransferOutcome outcome);
std::optional<TransferOutcome> OutcomeFromCode(const QString& code);
// Every outcome, in the order the history window offers them.
inline constexpr TransferOutcome kAllOutcomes[] = {
    TransferOutcome::Complete, TransferOutcome::Saved, TransferOutcome::NotSaved,
    TransferOutcome::Cancelled, TransferOutcome::Reset, TransferOutcome::LineLost,
    TransferOutcome::Failed, TransferOutcome::Interrupted, TransferOutcome::Running,
};

QString DirectionCode(HistoryDirection direction);   // "download", "upload"
std::optional<HistoryDirection> DirectionFromCode(const QString& code);

// Where a transfer was started from. Like the outcomes, the codes are what the file holds.
enum class StartedBy {
    Window,    // Transmit or Receive in Tessel's window
    Service,   // tesseld, from a machine's queue
    Control,   // the machine's control asked for it
};

// "window", "service", "control"; empty for an unknown value.
QString StartedByCode(StartedBy startedBy);
std::optional<StartedBy> StartedByFromCode(const QString& code);
inline constexpr StartedBy kAllStartedBy[] = {StartedBy::Window, StartedBy::Service, StartedBy::Control};

// What is known when the operator presses Transmit or Receive.
struct TransferStart {
    QDateTime started;          // in any zone; stored as UTC and as local time with offset
    QString machine;
    int comNumber = 0;
    QString device;             // what that COM number opened on this PC
    HistoryDirection direction = HistoryDirection::Download;
    QString protocol;           // "ASCII", "Xmodem", "Xmodem CRC", "Xmodem 1K"
    QString handshake;          // "None", "Xon/Xoff", "Hardware", "Xon/Xoff/HW"
    QString filePath;           // the program sent, or the file an upload is saved to
    int restartBlock = 0;       // 0: from the start
    bool prefixSent = false;
    StartedBy startedBy = StartedBy::Window;
};

// Where the service keeps a program the control punched by itself, once its content has named it.
struct ReceivedPlacement {
    QString filePath;               // the file it is kept as
    QString backupPath;             // where the older file of that name went; empty: nowhere
    // Whether it differs from the last download of that program to that machine (SHA-256);
    // none when there is nothing to compare with.
    std::optional<bool> differs;
};

// The errors the port's driver counted while a transfer ran.
struct TransferLineErrors {
    qint64 parity = 0;
    qint64 framing = 0;
    qint64 overrun = 0;       // the UART's and the driver's buffer overruns

    bool operator==(const TransferLineErrors&) const = default;
};

// What is known when it has ended.
struct TransferEnd {
    QDateTime ended;
    qint64 durationMs = 0;
    qint64 chars = 0;           // characters sent or received
    TransferOutcome outcome = TransferOutcome::Complete;
    QString statusText;         // the status line as it read at the end
    std::optional<TransferLineErrors> lineErrors;   // none where the driver keeps no counts
};

// Size and SHA-256 (lower-case hex) of a file, as read in one pass.
struct FileFacts {
    qint64 size = 0;
    QString sha256;
};

// Average characters per second over the whole transfer, in whole characters; 0 when no
// time passed.
qint64 AverageCps(qint64 chars, qint64 durationMs);

// "2024-05-06T14:03:07+02:00": local time with its offset, to the second.
QString LocalTimeText(const QDateTime& time);
// "2024-05-06T12:03:07Z".
QString UtcTimeText(const QDateTime& time);

} // namespace tessel
