#pragma once
// Two Tessels saving one configuration at the same moment: each checks that the file is still
// the one it read and then replaces it, and those two steps must not interleave with the
// other's. The lock is held only for that moment, on the folder that holds the file (a lock
// on the file itself would not survive the rename that replaces it, and a lock file would be
// one more file in the operator's folder).

#include <QString>

namespace tessel {

class ConfigWriteLock {
public:
    // Waits a few seconds at most for another Tessel's write; Held() says whether it got it.
    explicit ConfigWriteLock(const QString& configPath);
    ~ConfigWriteLock();
    ConfigWriteLock(const ConfigWriteLock&) = delete;
    ConfigWriteLock& operator=(const ConfigWriteLock&) = delete;

    bool Held() const { return held; }
    // Why it is not held, in the system's words.
    const QString& Reason() const { return reason; }

private:
    int fd = -1;
    bool held = false;
    QString reason;
};

} // namespace tessel
