#pragma once
// A termination signal (SIGTERM from a shutdown, Ctrl-C, a closed terminal) asks Tessel to end.
// The signal handler only raises this flag and wakes the event loop; work that holds the
// window's thread for seconds (reading a program of gigabytes) looks at the flag as it goes
// and gives up, so the event loop gets to close the window at once.

namespace tessel {

// Async-signal-safe.
void RequestTermination() noexcept;
bool TerminationRequested() noexcept;
// The request was dealt with and Tessel goes on (tests).
void ClearTerminationRequest() noexcept;

} // namespace tessel
