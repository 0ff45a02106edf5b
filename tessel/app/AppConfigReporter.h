#pragma once
// The configuration readers' reports as the operator sees them: message 200 in a plain
// message box; message 221 with the error icon, after which the program ends.

#include "tessel/config/ConfigReporter.h"
#include "tessel/lang/MessageCatalogue.h"

#include <functional>

namespace tessel {

class AppConfigReporter : public ConfigReporter {
public:
    AppConfigReporter(std::function<void(const Message&)> showMessage, std::function<void()> terminate)
        : showMessage(std::move(showMessage)), terminate(std::move(terminate))
    {
    }

    void ReportConfigDamaged() override { showMessage(msg::ConfigDamaged); }

    void ConfigReadFailed() override
    {
        showMessage(msg::ConfigReadFailed);
        terminate();
    }

private:
    std::function<void(const Message&)> showMessage;
    std::function<void()> terminate;
};

} // namespace tessel
