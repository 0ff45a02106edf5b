#pragma once
// Test helpers for serial behaviour: a Qt event loop to pump, pseudo-terminal lines,
// port maps and the simulated machine, in-process or as its own program.

#include "tessel/platform/serial/ComPort.h"
#include "tests/support/PtyLine.h"
#include "tools/machinesim/MachineSim.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

namespace tessel::test {

// Makes the QCoreApplication the port's queued events need (once per test program).
void EnsureCoreApp();
// Processes events until done() or timeoutMs passes; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Processes events for a while.
void PumpFor(int ms);

// Queues more than the output buffer holds, piece by piece as the send loop does, pumping
// events meanwhile; false when it has not all been queued within timeoutMs.
bool SendAll(ComPort& port, const QByteArray& data, int timeoutMs = 60000);

// Writes a port map into dir (named like a configuration file's: tessel.ports); returns its path.
QString WriteTestPortMap(const QString& dir, const QMap<int, QString>& ports);

// The simulated machine on its own thread in this process.
class InProcessSim {
public:
    explicit InProcessSim(sim::SimOptions options);
    ~InProcessSim();
    bool Start(QString& error);
    QString DevicePath() const { return sim_.DevicePath(); }
    sim::MachineSim& Sim() { return sim_; }
    // Stops the machine (if still running) and waits for its thread; the report is final then.
    void Finish();
    bool Finished() const { return sim_.Finished(); }

private:
    sim::MachineSim sim_;
    std::thread thread_;
};

// The machinesim program, as an operator would run it.
QString MachineSimProgram();

class SimProcess {
public:
    ~SimProcess();
    // Starts machinesim with these arguments and reads the device path it prints.
    bool Start(const QStringList& arguments, QString& error);
    QString DevicePath() const { return devicePath_; }
    // Its standard input, as the operator's keys.
    void Type(const QByteArray& keys);
    void Signal(int number);
    // Asks it to stop (SIGTERM) unless it has ended; returns the rest of its output.
    QByteArray Finish(int waitMs = 5000);

private:
    QProcess process_;
    QString devicePath_;
};

} // namespace tessel::test
