#pragma once
// A pseudo-terminal pair standing in for a serial cable: the port (or lrzsz, or the machine)
// opens the slave as its serial device, the test holds the master, the machine's end of the
// cable. The slave is kept open here too, raw, so the line never hangs up while the port
// closes and opens again; Close() pulls the plug.
//
// Waits on the master process the Qt events of the test's main thread when they are called
// on it, so the port's and the protocol component's queued events are delivered meanwhile.

#include "tools/machinesim/PtyPair.h"

#include <QByteArray>
#include <QString>

namespace tessel::test {

class PtyLine {
public:
    PtyLine();   // makes the pair; Ok() tells whether that worked
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool Ok() const { return pair_.IsOpen(); }
    QString Error() const { return error_; }
    // Makes a new pair (after Close, say); false with Error() set when the system refuses.
    bool Reopen();
    QString SlavePath() const { return pair_.SlavePath(); }
    int Master() const { return pair_.MasterFd(); }
    // Pulls the plug: the port's side sees the line hang up.
    void Close();

    // The machine's side of the line.
    // Writes all of it, waiting for room; false when the line is gone or stays full for 10 s.
    bool Write(const QByteArray& bytes);
    bool Write(char c) { return Write(QByteArray(1, c)); }
    // Whatever arrives within waitMs; returns early once at least atLeast bytes came (if > 0).
    QByteArray Read(int waitMs, int atLeast = 0);
    // Everything that arrives until the line has been quiet for quietMs (at most limitMs).
    QByteArray ReadUntilQuiet(int quietMs, int limitMs = 10000);
    // Drops whatever waits on the master side.
    void Discard();

private:
    sim::PtyPair pair_;   // also holds the slave open, so the line never hangs up between the port's opens
    QString error_;
};

} // namespace tessel::test
