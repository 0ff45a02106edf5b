#pragma once
// The one way a wait loop lets the program breathe: buttons, timers and port events run
// inside it, and the loop re-tests its flags afterwards.

namespace tessel {

// Processes the pending events of this thread. When none are pending, sleeps until one
// arrives or `maxWaitMs` has passed, so a loop polling a slow condition (CTS) does not spin.
void PumpMessages(int maxWaitMs = 10);

} // namespace tessel
