#pragma once
// Services of the session frame that every engine calls. All run with the record's lock held.

#include "tessel/protocol/ProtocolData.h"

namespace tessel {

// --- transfer start and stop -----------------------------------------------------------
// Starts a transfer of the selected engine: adds the five triggers, registers the step with the
// line, calls the prepare function, runs the first step and arms the status timer (and the
// carrier watch when ProtocolOption::AbortNoCarrier is set). Failures finish the transfer with their code.
void StartProtocol(ProtocolData& p, ProtocolKind type, StepProc step, PrepareProc prepare);
// Removes the triggers, unregisters the step, ends the file search, closes the work file.
void StopProtocol(ProtocolData& p);
// Stops the transfer and posts the finish event. Without a recorded error the code comes from
// the final status (ProtocolStatus::psFileRejected -6011, ProtocolStatus::psCantWriteFile -6012, ProtocolStatus::psTimeout -6006,
// ProtocolStatus::psProtocolError -6007, ProtocolStatus::psCancelRequested -6005, ProtocolStatus::psSequenceError -6009, ProtocolStatus::psAbortNoCarrier -6014).
void SignalFinish(ProtocolData& p);
int FinishCode(int status, int error);

// Calls the transfer's step under the lock (data available travels with handle 0) while a
// transfer runs. Used by the line's events and by the component's cancel.
void RunStep(ProtocolData& p, unsigned message, TriggerHandle handle);

// --- prepare-transmit opening -------------------------------------------------------------
// What every prepare-transmit begins with: resets the status, raises the first status and asks
// for the file to send (a new mask search). With a file, names it in pathName and returns true.
// Without one, records ProtocolError::ecNoMatchingFiles unless the next-file handler recorded its own error,
// raises the last status and returns false: the transfer then finishes with that error.
bool BeginTransmit(ProtocolData& p);

// --- step preamble ----------------------------------------------------------------------
enum class StepAbort { None, Cancel, CarrierLost };
// A cancel message, or the modem trigger (with requireCarrierDown: only while carrier detect is
// down): sets ProtocolStatus::psCancelRequested or ProtocolStatus::psAbortNoCarrier and tells the engine to go to its finished
// state.
StepAbort CheckAbort(ProtocolData& p, unsigned message, TriggerHandle handle, bool requireCarrierDown);
// The status timer or force-status: refreshes the elapsed ticks when asked, and when the
// status timer has run out raises a status event, re-arms it and clears force-status.
void CheckStatus(ProtocolData& p, TriggerHandle handle, bool refreshElapsed);

// --- status reporting ------------------------------------------------------------------
void ResetStatus(ProtocolData& p);
void ShowFirstStatus(ProtocolData& p);
void ShowLastStatus(ProtocolData& p);
// Raises the error event with the new code, then stores it.
void RecordProtocolError(ProtocolData& p, int code);
void MsgStatus(ProtocolData& p, uint16_t options);
void MsgLog(ProtocolData& p, uint16_t log);
bool MsgNextFile(ProtocolData& p, QString& name);
bool MsgAcceptFile(ProtocolData& p, QString& name);
int64_t GetBytesTransferred(const ProtocolData& p);
int64_t GetBytesRemaining(const ProtocolData& p);

// --- elapsed clock ----------------------------------------------------------------------
void StartClock(ProtocolData& p);
void UpdateElapsed(ProtocolData& p);   // elapsed ticks from the clock

// --- misc ---------------------------------------------------------------------------------
// Case-sensitive file systems keep the path as given; elsewhere it is upper-cased when set to.
void UpcasePathIfSet(ProtocolData& p);
// Restores the frame's own file hooks.
void SetDefaultFileHooks(ProtocolData& p);
// A pause inside a step (see ProtocolData::inlinePause).
void InlinePause(ProtocolData& p, int ms);

} // namespace tessel
