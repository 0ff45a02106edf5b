#pragma once
// The texts a transfer session builds from a message and a detail (a file and the system's
// reason), and the message of each way a protocol transfer can finish.

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/transfer/FinishOutcome.h"

#include <QString>

namespace tessel {

// For a message box: the detail follows a text that ends in a space, else on a line of its own.
QString WithDetail(const Message& message, const QString& detail);
// The same on one line, for the status line.
QString OnOneLine(const Message& message, const QString& detail);

const Message& FinishMessage(FinishText text);

} // namespace tessel
