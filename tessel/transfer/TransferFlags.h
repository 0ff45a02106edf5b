#pragma once
// The flags through which Reset, Stop, the timers and the port's events reach a transfer that
// is waiting or sending. All are written and read on the window thread only: the handlers that
// set them run inside the pumps of the wait loops, which test them again after every pump.

namespace tessel {

struct TransferFlags {
    bool awaitingTrigger = false;   // a handshake wait for a trigger string runs
    bool resetRequested = false;    // Reset was pressed: every wait ends, the operation gives up
    bool sendActive = false;        // the own send loop runs
    bool cancelRequested = false;   // Reset or Stop asked the send loop to end
    bool stopRequested = false;     // Stop (not Reset): end the send loop but keep the transfer
    bool delayPending = false;      // the block delay after a run still runs
    bool protocolFinished = false;  // the protocol component reported the end of a transfer
    bool endStringSeen = false;     // the upload End string arrived
    bool savePending = false;       // received data waits for Stop to be saved
};

} // namespace tessel
