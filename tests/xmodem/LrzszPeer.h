#pragma once
// lrzsz's sx or rx as the peer on one end of a line. The program talks to us through a socket
// that a relay thread joins to the line: lrzsz flushes its terminal when it exits, which on a
// pseudo-terminal would throw away its own last ACK before we read it.

#include <QString>
#include <QStringList>
#include <atomic>
#include <sys/types.h>
#include <thread>

namespace tessel::test {

class LrzszPeer {
public:
    LrzszPeer() = default;
    ~LrzszPeer();   // stops the child it started (by its pid) and the relay
    LrzszPeer(const LrzszPeer&) = delete;
    LrzszPeer& operator=(const LrzszPeer&) = delete;

    // Starts program (sx or rx, found on PATH) with args in workDir, relayed to lineFd.
    bool Start(const QString& program, const QStringList& args, int lineFd, const QString& workDir);
    // Waits for the exit while pumping this thread's events; false on timeout.
    bool WaitExit(int timeoutMs);
    int ExitCode() const { return exitCode; }
    QString ErrorOutput() const;

    static bool Available(const QString& program);

private:
    void Relay();

    pid_t pid = -1;
    int socketFd = -1;
    int lineFd = -1;
    int exitCode = -1;
    QString errorPath;
    std::atomic<bool> stop{false};
    std::thread relay;
};

} // namespace tessel::test
