#pragma once
// What an operation that can fail tells its caller: that it worked, or the numbered message the
// operator is shown and the detail that follows it (the file, the system's reason). Results
// that carry more (counts, the file failure) extend it.

#include "tessel/lang/MessageCatalogue.h"

#include <QString>

namespace tessel {

struct [[nodiscard]] Outcome {
    bool ok = false;
    Message message{0, ""};
    QString detail;
};

} // namespace tessel
