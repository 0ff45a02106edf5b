#include "tessel/history/HistoryMessages.h"

namespace tessel {

const Message& OutcomeMessage(TransferOutcome outcome)
{
    switch (outcome) {
    case TransferOutcome::Running: return msg::OutcomeRunning;
    case TransferOutcome::Complete: return msg::OutcomeComplete;
    case TransferOutcome::Cancelled: return msg::OutcomeCancelled;
    case TransferOutcome::Reset: return msg::OutcomeReset;
    case TransferOutcome::LineLost: return msg::OutcomeLineLost;
    case TransferOutcome::Failed: return msg::OutcomeFailed;
    case TransferOutcome::Saved: return msg::OutcomeSaved;
    case TransferOutcome::NotSaved: return msg::OutcomeNotSaved;
    case TransferOutcome::Interrupted: return msg::OutcomeInterrupted;
    }
    return msg::OutcomeRunning;
}

} // namespace tessel
