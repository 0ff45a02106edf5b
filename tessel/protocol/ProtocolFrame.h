#pragma once
// Services of the session frame that every engine calls. All run with the record's lock held.

#include "tessel/protocol/ProtocolData.h"

namespace tessel {

// --- transfer start and stop -----------------------------------------------------------
// Starts a transfer of the selected engine: adds the five triggers, registers the step with the
// port, calls the prepare function, runs the first step and arms the status timer (and the
// carrier watch when apAbortNoCarrier is set). Failures finish the transfer with their code.
void apStartProtocol(TProtocolData& p, TProtocolType type, StepProc step, PrepareProc prepare);
// Removes the triggers, unregisters the step, ends the file search, closes the work file.
void apStopProtocol(TProtocolData& p);
// Stops the transfer and posts the finish event. Without a recorded error the code comes from
// the final status (psFileRejected -6011, psCantWriteFile -6012, psTimeout -6006,
// psProtocolError -6007, psCancelRequested -6005, psSequenceError -6009, psAbortNoCarrier -6014).
void apSignalFinish(TProtocolData& p);
int apFinishCode(int status, int error);

// Calls the transfer's step under the lock (data available travels with handle 0) while a
// transfer runs. Used by the port's dispatch thread and by the component's cancel.
void apRunStep(TProtocolData& p, unsigned message, TriggerHandle handle);

// --- prepare-transmit opening -------------------------------------------------------------
// What every prepare-transmit begins with: resets the status, raises the first status and asks
// for the file to send (a new mask search). With a file, names it in pathName and returns true.
// Without one, records ecNoMatchingFiles unless the next-file handler recorded its own error,
// raises the last status and returns false: the transfer then finishes with that error.
bool apBeginTransmit(TProtocolData& p);

// --- step preamble ----------------------------------------------------------------------
enum class StepAbort { None, Cancel, CarrierLost };
// A cancel message, or the modem trigger (with requireCarrierDown: only while carrier detect is
// down): sets psCancelRequested or psAbortNoCarrier and tells the engine to go to its finished
// state.
StepAbort apCheckAbort(TProtocolData& p, unsigned message, TriggerHandle handle, bool requireCarrierDown);
// The status timer or force-status: refreshes the elapsed ticks when asked, and when the
// status timer has run out raises a status event, re-arms it and clears force-status.
void apCheckStatus(TProtocolData& p, TriggerHandle handle, bool refreshElapsed);

// --- status reporting ------------------------------------------------------------------
void apResetStatus(TProtocolData& p);
void apShowFirstStatus(TProtocolData& p);
void apShowLastStatus(TProtocolData& p);
// Raises the error event with the new code, then stores it.
void apProtocolError(TProtocolData& p, int code);
void apMsgStatus(TProtocolData& p, uint16_t options);
void apMsgLog(TProtocolData& p, uint16_t log);
bool apMsgNextFile(TProtocolData& p, QString& name);
bool apMsgAcceptFile(TProtocolData& p, QString& name);
int64_t apGetBytesTransferred(const TProtocolData& p);
int64_t apGetBytesRemaining(const TProtocolData& p);

// --- elapsed clock ----------------------------------------------------------------------
void apStartClock(TProtocolData& p);
void apUpdateElapsed(TProtocolData& p);   // elapsed ticks from the clock

// --- misc ---------------------------------------------------------------------------------
// Case-sensitive file systems keep the path as given; elsewhere it is upper-cased when set to.
void apUpcasePathIfSet(TProtocolData& p);
// Restores the frame's own file hooks.
void apSetDefaultFileHooks(TProtocolData& p);
// A pause inside a step (see TProtocolData::inlinePause).
void apInlinePause(TProtocolData& p, int ms);

} // namespace tessel
