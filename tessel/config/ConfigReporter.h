#pragma once
// How the configuration readers tell the operator about a damaged file. The window
// layer implements it with message boxes; tests record the calls.

namespace tessel {

struct ConfigReporter {
    virtual ~ConfigReporter() = default;
    // Message 200: values were wrong or missing; reading goes on. At most once per reading.
    virtual void ReportConfigDamaged() = 0;
    // Message 221 with the error icon: the binary file cannot be read. The window
    // implementation ends the program; when it returns, the reader returns kConfigUnreadable.
    virtual void ConfigReadFailed() = 0;
};

// Counts the reports instead of showing them (tests, tools, fuzzing).
struct CountingConfigReporter : ConfigReporter {
    int damaged = 0;
    int failed = 0;
    void ReportConfigDamaged() override { ++damaged; }
    void ConfigReadFailed() override { ++failed; }
};

} // namespace tessel
