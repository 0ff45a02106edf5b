#pragma once
// How a wait loop lets the rest of the program run while it waits.
//
// A Pump handles the events that are due and, when none are, sleeps until one arrives or
// maxWait has passed. The window passes its message pump; tests pass event processing of
// their own. Every wait loop tests its flags again after each call.

#include <chrono>
#include <functional>

namespace tessel {

using Pump = std::function<void(std::chrono::microseconds maxWait)>;

// Slow conditions that raise no event of their own (CTS, the port's line state) are looked at
// this often.
inline constexpr std::chrono::microseconds kPollInterval{10000};

// The event-loop pump of a Qt program: pending events first, then a sleep that any posted
// event, timer or queued signal cuts short. Waits below a millisecond sleep without the event
// loop, since the loop's timers cannot be finer than that.
void PumpEvents(std::chrono::microseconds maxWait);

} // namespace tessel
