#pragma once
// The numbered texts of the transfer history, above the numbers of the older catalogue, so a
// language file translates them like every other text (430-479).

#include "tessel/history/TransferRecord.h"
#include "tessel/lang/MessageCatalogue.h"

namespace tessel::msg {

// Main window
inline constexpr Message MenuTransferHistory{430, "Transfer &History..."};
// Kept in the window after a transfer until the next choice: direction, machine, outcome,
// characters, elapsed time.
inline constexpr Message LastTransferSummary{431, "Last transfer: %1, %2: %3, %4 characters in %5"};
// Message box; the file and the reason follow.
inline constexpr Message HistoryUnavailable{432,
    "The transfer history cannot be written; Tessel goes on without it. "};
inline constexpr Message ClosedDuringTransfer{433, "Tessel was closed during the transfer"};
inline constexpr Message EndedDuringTransfer{434, "Tessel ended before the transfer did"};

// Outcomes, as the window shows them
inline constexpr Message OutcomeRunning{435, "Running"};
inline constexpr Message OutcomeComplete{436, "Complete"};
inline constexpr Message OutcomeCancelled{437, "Cancelled"};
inline constexpr Message OutcomeReset{438, "Reset"};
inline constexpr Message OutcomeLineLost{439, "Line lost"};
inline constexpr Message OutcomeFailed{440, "Failed"};
inline constexpr Message OutcomeSaved{441, "Saved"};
inline constexpr Message OutcomeNotSaved{442, "Not saved"};
inline constexpr Message OutcomeInterrupted{443, "Interrupted"};

// History window
inline constexpr Message HistoryCaption{444, "Transfer History"};
inline constexpr Message DirectionTitle{445, "Direction:"};
inline constexpr Message OutcomeTitle{446, "Outcome:"};
inline constexpr Message FromDateTitle{447, "From:"};
inline constexpr Message ToDateTitle{448, "To:"};
inline constexpr Message FileNameTitle{449, "File name:"};
inline constexpr Message AllChoices{450, "(all)"};
inline constexpr Message ExportCsv{451, "Export CSV..."};
inline constexpr Message TransfersShown{452, "Transfers: %1"};
inline constexpr Message CsvFilesFilter{453, "CSV Files"};
inline constexpr Message CsvUnwritable{454, "Unable to write file "};  // + file and reason
inline constexpr Message CsvExported{455, "%1 transfers exported to %2"};
inline constexpr Message ColumnStarted{456, "Started"};
inline constexpr Message ColumnMachine{457, "Machine"};
inline constexpr Message ColumnDirection{458, "Direction"};
inline constexpr Message ColumnFile{459, "File"};
inline constexpr Message ColumnCharacters{460, "Characters"};
inline constexpr Message ColumnTime{461, "Time"};
inline constexpr Message ColumnOutcome{462, "Outcome"};
inline constexpr Message ColumnStatus{463, "Status"};

// Details of one transfer
inline constexpr Message DetailStartedUtc{464, "Started (UTC)"};
inline constexpr Message DetailEnded{465, "Ended"};
inline constexpr Message DetailEndedUtc{466, "Ended (UTC)"};
inline constexpr Message DetailPort{467, "Port"};
inline constexpr Message DetailProtocol{468, "Protocol"};
inline constexpr Message DetailHandshake{469, "Handshaking"};
inline constexpr Message DetailFileSize{470, "File size"};
inline constexpr Message DetailSha256{471, "SHA-256"};
inline constexpr Message DetailRestartBlock{472, "Restart block"};
inline constexpr Message DetailPrefixSent{473, "Prefix sent"};
inline constexpr Message DetailCps{474, "Characters / second"};
inline constexpr Message Yes{475, "Yes"};
inline constexpr Message No{476, "No"};
inline constexpr Message DetailsCaption{477, "Transfer Details"};
inline constexpr Message HistoryUnreadable{478, "The transfer history cannot be read: "};  // + reason
// Followed by the code, as the file and the CSV export hold it: window, service, control.
inline constexpr Message DetailStartedBy{479, "Started by"};
// Followed by the counts: "2 parity, 0 framing, 0 overrun"; empty where none were counted.
// From the top numbers, as the presets and the program check took them.
inline constexpr Message DetailLineErrors{501, "Line errors"};
inline constexpr Message LineErrorCountsText{0, "%1 parity, %2 framing, %3 overrun"};

} // namespace tessel::msg

namespace tessel {

// The outcome as the window shows it.
const Message& OutcomeMessage(TransferOutcome outcome);

} // namespace tessel
