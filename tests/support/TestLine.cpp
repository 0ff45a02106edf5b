#include "tests/support/TestLine.h"

#include "tessel/platform/serial/PortMap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

#include <csignal>

namespace tessel::test {

void EnsureCoreApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tessel-test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);   // lives as long as the test program
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    EnsureCoreApp();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}

bool SendAll(ComPort& port, const QByteArray& data, int timeoutMs)
{
    qsizetype done = 0;
    return PumpUntil([&] {
        const int n = int(std::min<qsizetype>(data.size() - done, port.OutBuffFree()));
        if (n > 0 && port.PutBlock(data.constData() + done, n))
            done += n;
        return done == data.size();
    }, timeoutMs);
}

QString WriteTestPortMap(const QString& dir, const QMap<int, QString>& ports)
{
    const QString path = dir + QStringLiteral("/tessel.ports");
    return WritePortMap(path, ports) ? path : QString();
}

InProcessSim::InProcessSim(sim::SimOptions options) : sim_(std::move(options)) {}

InProcessSim::~InProcessSim() { Finish(); }

bool InProcessSim::Start(QString& error)
{
    if (!sim_.OpenLine(error))
        return false;
    thread_ = std::thread([this] { sim_.Run(); });
    return true;
}

void InProcessSim::Finish()
{
    sim_.Stop();
    if (thread_.joinable())
        thread_.join();
}

QString MachineSimProgram() { return QStringLiteral(TESSEL_MACHINESIM_PATH); }

SimProcess::~SimProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

bool SimProcess::Start(const QStringList& arguments, QString& error)
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(MachineSimProgram(), arguments);
    if (!process_.waitForStarted(5000)) {
        error = process_.errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (!process_.canReadLine() && timer.elapsed() < 5000)
        process_.waitForReadyRead(100);
    if (!process_.canReadLine()) {
        error = QString::fromLocal8Bit(process_.readAllStandardError());
        return false;
    }
    devicePath_ = QString::fromLocal8Bit(process_.readLine().trimmed());
    return !devicePath_.isEmpty();
}

void SimProcess::Type(const QByteArray& keys)
{
    process_.write(keys);
    process_.waitForBytesWritten(5000);
}

void SimProcess::Signal(int number)
{
    ::kill(pid_t(process_.processId()), number);
}

QByteArray SimProcess::Finish(int waitMs)
{
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(200)) {
        process_.terminate();
        process_.waitForFinished(waitMs);
    }
    return process_.readAllStandardOutput();
}

} // namespace tessel::test
