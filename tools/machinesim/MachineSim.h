#pragma once
// The simulated machine tool: a CNC control at the far end of a pseudo-terminal line.
//
// It takes characters off the line at the pace of its baud rate (as a real wire delivers
// them), keeps them in a tape buffer that it works off at a set rate, and like a drip-fed
// control sends Xoff when the buffer reaches its high-water mark and Xon at its low-water
// mark. It answers the download Start string with Ready and Stop with End, stores what it
// received between them, punches a program framed by Ready and End when the upload Start
// string arrives (or when its operator presses punch while it is idle), can hold the line
// with Xoff part-way until told to go on (a feed hold), and can drop the line part-way. It
// reports what it saw.

#include "tools/machinesim/PtyPair.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tessel::sim {

struct SimOptions {
    int baud = 9600;
    int bitsPerChar = 10;          // start + data + parity + stop bits
    bool xonXoff = false;          // send Xoff/Xon at the water marks; honour the PC's
    int highWater = 0;             // tape buffer level that makes the control send Xoff
    int lowWater = 0;              // level at which it sends Xon
    double drainCps = 0;           // characters per second the control works off (0: no limit)
    QByteArray downloadStart, downloadReady, downloadStop, downloadEnd;
    QByteArray uploadStart, uploadReady, uploadEnd;
    QByteArray punchProgram;       // what an upload sends
    bool punch = false;            // an upload program was given
    int punchDelayMs = -1;         // without an upload Start string: punch this long after start
    bool punchOnKey = false;       // punch only when PressPunch or Punch asks, never by itself
    // What is punched is a request: with once, the machine finishes after the download that
    // answers it, not after the punch.
    bool punchAwaitsAnswer = false;
    QString saveFile;              // where a received download is stored
    int64_t dropAfter = -1;        // drop the line after this many received characters
    // Send Xoff after this many received characters and keep it, as a feed hold does, until
    // ReleaseHold() (xonXoff).
    int64_t holdAfter = -1;
    bool once = false;             // finish after one download or upload
    bool echo = false;             // send back what arrives (for the terminal)
    QString portMapFile;           // write COM<comNumber>=<device> here
    int comNumber = 1;
    bool realtime = false;         // run at real-time priority, as hardware is never late
    // A character the PC's side has no room for when it arrives is lost, as in a real UART's
    // overrun, instead of waiting in the pseudo-terminal until the PC reads again.
    bool overrunLoses = false;
};

struct SimReport {
    uint64_t bytesReceived = 0;    // every character that came off the line
    uint64_t dataBytes = 0;        // characters of downloads stored
    uint64_t bytesSent = 0;
    uint64_t bytesLost = 0;        // sent while the PC's side had no room (overrunLoses)
    int downloads = 0;
    int uploads = 0;
    int xoffs = 0;
    std::vector<int> afterXoff;    // characters the PC wrote after each Xoff went out
    std::vector<int64_t> xoffSentNs;   // when each Xoff was written (steady clock)
    int afterXoffMax = 0;
    double utilisation = 0;        // line busy time / time the control wanted data
    double busySeconds = 0;
    double windowSeconds = 0;
    int gaps = 0;                  // times the line idled while the control wanted data
    double longestGapMs = 0;
    bool dropped = false;
    QString saveError;

    QByteArray ToJson() const;
};

// "\r", "\n", "\t", "\\", "\xHH", "\0", "\NNN" (octal) decoded; other bytes as they are.
QByteArray DecodeEscapes(const QByteArray& text);

class MachineSim {
public:
    explicit MachineSim(SimOptions options);
    ~MachineSim();

    bool OpenLine(QString& error);         // makes the line, writes the port map if asked
    QString DevicePath() const { return line_.SlavePath(); }
    // Runs the machine until Stop(), a dropped line, or (once) a finished transfer.
    void Run();
    void Stop();                           // from any thread
    // Ends the hold of holdAfter with Xon; before the hold has begun, none will. From any thread.
    void ReleaseHold();
    bool Holding() const { return holding_; }   // the hold's Xoff has gone out and stands
    // The operator presses punch: the punch program goes out as soon as the machine is idle.
    // Safe from a signal handler.
    void PressPunch();
    // Punches `program` (framed by Ready and End) as soon as the machine is idle; from any thread.
    void Punch(const QByteArray& program);
    bool Finished() const { return finished_; }
    SimReport Report() const;              // from any thread
    QByteArray Received() const;           // the last (or current) download's data

private:
    struct State;
    void Deliver(State& s, char c, int64_t atNs);
    void SendXoff(State& s, int64_t atNs);
    void SendXon(State& s, int64_t nowNs);
    void Wake();
    void SendNow(char c);
    void Queue(const QByteArray& bytes);
    // The next program the operator asked to punch, while the machine is idle; false: none.
    bool TakePunch(QByteArray& program);
    void FinishTransfer();

    SimOptions opt_;
    PtyPair line_;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> holding_{false};
    std::atomic<bool> holdReleased_{false};
    std::atomic<int> punchKeys_{0};           // presses not yet punched
    std::vector<QByteArray> punches_;         // programs asked for, not yet punched (mutex_)
    bool awaitingAnswer_ = false;             // once: a request went out, its answer decides
    bool finishWhenSent_ = false;   // once: finished as soon as the reply has gone out
    mutable std::mutex mutex_;
    SimReport report_;
    QByteArray received_;
    QByteArray outQueue_;
    State* state_ = nullptr;
};

} // namespace tessel::sim
