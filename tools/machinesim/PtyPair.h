#pragma once
// A pseudo-terminal pair standing in for a serial cable: the program opens the slave
// device like a serial port, the simulated machine (or a test) holds the master.

#include <QByteArray>
#include <QString>

namespace tessel::sim {

class PtyPair {
public:
    PtyPair() = default;
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    ~PtyPair();

    // Makes the pair. The slave is kept open here too (raw), so the line stays up while
    // the program closes and reopens its port. Returns false with a reason on failure.
    bool Open(QString& error);
    bool IsOpen() const { return master_ >= 0; }
    QString SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }
    // Pulls the plug: the program's side sees the line hang up.
    void Close();

    // Test helpers on the master side.
    bool Write(const QByteArray& bytes);
    // Reads whatever arrives within waitMs (stops early once atLeast bytes came, if > 0).
    QByteArray Read(int waitMs, int atLeast = 0);

private:
    int master_ = -1;
    int heldSlave_ = -1;
    QString slavePath_;
};

} // namespace tessel::sim
