#pragma once
// One pseudo-terminal pair for a line test: the program opens the slave as its serial device,
// the test (or an lrzsz peer) holds the master, the machine's end of the cable.

#include <QByteArray>
#include <QString>

namespace tessel::test {

class PtyLine {
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    bool Ok() const { return master >= 0; }
    int Master() const { return master; }
    QString SlavePath() const { return slavePath; }

    // The machine's side of the line, used by scripted peers. Every wait pumps the Qt events
    // of this thread, so the protocol component's events are delivered meanwhile.
    void Send(const QByteArray& bytes);
    void Send(char c) { Send(QByteArray(1, c)); }
    // Up to n bytes, waiting at most timeoutMs for all of them.
    QByteArray Read(int n, int timeoutMs);
    // Everything that arrives until the line has been quiet for quietMs.
    QByteArray ReadUntilQuiet(int quietMs, int limitMs = 10000);
    // Drops whatever waits on the master side.
    void Discard();

private:
    int master = -1;
    int keeper = -1;   // a slave descriptor, so the master never sees a hang-up between opens
    QString slavePath;
};

// Processes this thread's events for about ms milliseconds.
void PumpEvents(int ms);
// Makes sure a QCoreApplication exists (events of the protocol component need one).
void EnsureApplication();

} // namespace tessel::test
