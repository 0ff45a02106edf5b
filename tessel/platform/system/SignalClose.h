#pragma once
// SIGTERM, SIGINT and SIGHUP close the main window (or end the service) the ordinary way, so
// that a shutdown of the session or an operator's Ctrl-C still saves the window placement,
// ends the transfers and removes the temporary folder.

#include <functional>

namespace tessel {

// Calls `close` on the UI thread when one of the signals arrives. Call once, after the
// application object exists. False when the signals could not be routed.
[[nodiscard]] bool CloseOnTerminationSignals(std::function<void()> close);

} // namespace tessel
