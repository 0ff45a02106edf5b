// cpu_bench: how much of a core Tessel spends per second of line while it sends a program.
//
// The own send loop (Xon/Xoff on, as machines with handshake 1 use it, and for comparison
// without flow control) and the ASCII protocol (no flow control) send a program to the simulated machine at 115200 and 9600 baud. The
// machine runs as its own program, so getrusage of this process counts Tessel's threads alone:
// the window's thread that runs the send loop and the port's dispatch thread. Reference in the
// same run: a plain writer of the same bytes on the same kind of line (one blocking write, the
// driver's own Xon/Xoff), which shows what handing the bytes over costs at the least.
//
//   cpu_bench            300,000 bytes at 115200 and 30,000 at 9600 (about three minutes)
//   cpu_bench --quick    a quarter of that
//
// Printed first, per speed: how often the port wakes to honour an Xoff within its lead, and what
// that many wake-ups of a plain thread cost on this machine (the floor under the Xon/Xoff rows).
// Then per run: CPU seconds (user + system) over the line seconds of the transfer, context
// switches per line second, and what the machine saw (bytes exact, line utilisation).

#include "BenchLine.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/PortSettings.h"
#include "tessel/protocol/ProtocolComponent.h"
#include "tessel/protocol/SelectProtocol.h"
#include "tessel/transfer/ComPortLine.h"
#include "tessel/transfer/PortSetup.h"
#include "tessel/transfer/SendLoop.h"
#include "tests/support/TestLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

namespace {

constexpr int kBitsPerChar = 10;   // 8N1

struct Usage {
    double cpu = 0;        // user + system seconds
    long switches = 0;     // voluntary + involuntary context switches
};

Usage Now()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_nvcsw + u.ru_nivcsw};
}

struct Figures {
    bool ran = false;
    double lineSeconds = 0;   // from the first byte handed over to the last taken by the line
    double cpuSeconds = 0;
    long switches = 0;
    bool exact = false;
    double utilisation = 0;
};

// The machine at the far end, as its own program; it keeps what arrives in `saveFile`.
class Machine {
public:
    bool Start(int baud, bool xonXoff, const QString& saveFile)
    {
        QStringList args{"--baud", QString::number(baud), "--save", saveFile};
        if (xonXoff)
            args << "--xon-xoff";
        if (!std::getenv("BENCH_NO_RT"))
            args << "--realtime";
        QString error;
        if (!process_.Start(args, error)) {
            std::fprintf(stderr, "machinesim: %s\n", qPrintable(error));
            return false;
        }
        return true;
    }
    QString DevicePath() const { return process_.DevicePath(); }
    // Lets the last characters cross the line, stops the machine and reads its report.
    void Finish(const QByteArray& sent, const QString& saveFile, Figures& f)
    {
        PumpFor(200);
        const QByteArray out = process_.Finish();
        const QJsonObject report = QJsonDocument::fromJson(out.mid(out.lastIndexOf('{'))).object();
        f.utilisation = report.value(QStringLiteral("utilisation")).toDouble();
        QFile saved(saveFile);
        f.exact = saved.open(QIODevice::ReadOnly) && saved.readAll() == sent;
    }

private:
    SimProcess process_;
};

void OpenPort(ComPort& port, const QString& device, int baud, int handshake, int protocol)
{
    ApplyPortDesignSettings(port);
    port.DeviceOverride = device;
    port.Baud = baud;
    ApplyHandshake(port, static_cast<FlowControl>(handshake));
    port.OutSize = OutSizeFor(static_cast<TransferProtocol>(protocol), port.GetSWFlowOptions());
    if (!port.SetOpen(true))
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(device), qPrintable(port.OpenErrorText()));
}

Figures OwnLoop(int baud, bool xonXoff, const QByteArray& data, const QString& dir)
{
    const QString save = dir + QStringLiteral("/own.nc");
    Machine machine;
    Figures f;
    if (!machine.Start(baud, xonXoff, save))
        return f;
    ComPort port;
    OpenPort(port, machine.DevicePath(), baud, xonXoff ? 1 : 0, 0);
    ComPortLine line(port);
    TransferFlags flags;
    SendHooks hooks;
    hooks.pump = &PumpEvents;
    const Usage before = Now();
    QElapsedTimer clock;
    clock.start();
    f.ran = SendPreparedData(line, flags, data, '\n', 0, hooks) == SendResult::Complete;
    f.lineSeconds = clock.nsecsElapsed() / 1e9;
    const Usage after = Now();
    f.cpuSeconds = after.cpu - before.cpu;
    f.switches = after.switches - before.switches;
    port.SetOpen(false);
    machine.Finish(data, save, f);
    return f;
}

Figures AsciiProtocol(int baud, const QByteArray& data, const QString& dir)
{
    const QString save = dir + QStringLiteral("/ascii.nc");
    const QString source = dir + QStringLiteral("/prepared.nc");
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    file.close();
    Machine machine;
    Figures f;
    if (!machine.Start(baud, false, save))
        return f;
    ComPort port;
    OpenPort(port, machine.DevicePath(), baud, 0, 0);
    ProtocolComponent protocol;
    protocol.SetComPort(&port);
    ApplyMainWindowProtocolDesign(protocol);
    MachineConfig m;
    m.protocol = 0;
    m.blockDelay = 0;
    if (!SelectProtocol(protocol, m))
        return f;
    protocol.SetAsciiEOLChar('\n');
    // The window waits in its event loop, as the main window does while a protocol sends.
    QEventLoop loop;
    int finish = 1;
    protocol.OnProtocolFinish = [&](int code) {
        finish = code;
        loop.quit();
    };
    protocol.SetFileMask(source);
    const Usage before = Now();
    QElapsedTimer clock;
    clock.start();
    if (protocol.StartTransmit() != 0)
        return f;
    loop.exec();
    f.lineSeconds = clock.nsecsElapsed() / 1e9;
    const Usage after = Now();
    f.ran = finish == 0;
    f.cpuSeconds = after.cpu - before.cpu;
    f.switches = after.switches - before.switches;
    port.SetOpen(false);
    machine.Finish(data, save, f);
    return f;
}

// One blocking write of everything, the driver pacing nothing and honouring Xon/Xoff.
Figures PlainWriter(int baud, const QByteArray& data, const QString& dir)
{
    const QString save = dir + QStringLiteral("/plain.nc");
    Machine machine;
    Figures f;
    if (!machine.Start(baud, true, save))
        return f;
    const int fd = bench::OpenReferenceLine(machine.DevicePath(), baud);
    const Usage before = Now();
    QElapsedTimer clock;
    clock.start();
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    // The machine takes the bytes at the line's pace; the writer has nothing more to do.
    const double line = double(data.size()) * kBitsPerChar / baud;
    const Usage after = Now();
    f.ran = done == data.size();
    f.lineSeconds = std::max(line, clock.nsecsElapsed() / 1e9);
    f.cpuSeconds = after.cpu - before.cpu;
    f.switches = after.switches - before.switches;
    PumpFor(int(line * 1000));
    machine.Finish(data, save, f);
    ::close(fd);
    return f;
}

// The least a paced writer's wake-up costs on this machine: a thread that sleeps `sleepUs`, then
// hands `chars` characters to a pseudo-terminal whose far end a reader drains, as the port's
// thread does with a drip feed under Xon/Xoff. CPU microseconds per wake-up of that thread alone.
double WakeUpFloorUs(int sleepUs, int chars)
{
    sim::PtyPair pair;
    QString error;
    if (!pair.Open(error))
        return 0;
    const int slave = ::open(pair.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buffer[4096];
        while (!stop) {
            pollfd p{pair.MasterFd(), POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                [[maybe_unused]] const ssize_t n = ::read(pair.MasterFd(), buffer, sizeof buffer);
            }
        }
    });
    double perWake = 0;
    std::thread writer([&] {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        auto cpu = [] {
            rusage u{};
            ::getrusage(RUSAGE_THREAD, &u);
            return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        // About two seconds of wake-ups, and never fewer than a few hundred.
        const int wakeUps = std::clamp(2000000 / std::max(sleepUs, 1), 300, 5000);
        const char text[] = "G01 X1.5 Y2.5 Z-1.0 F300\n";
        const int n = std::clamp(chars, 1, int(sizeof text) - 1);
        const double before = cpu();
        for (int i = 0; i < wakeUps; ++i) {
            timespec pause{0, long(sleepUs) * 1000};
            ::nanosleep(&pause, nullptr);
            [[maybe_unused]] const ssize_t written = ::write(slave, text, size_t(n));
        }
        perWake = (cpu() - before) / wakeUps * 1e6;
    });
    writer.join();
    stop = true;
    reader.join();
    ::close(slave);
    return perWake;
}

void Row(const char* what, int baud, qint64 size, const Figures& f, double goal)
{
    const double share = f.lineSeconds > 0 ? f.cpuSeconds / f.lineSeconds : 0;
    std::printf("%-30s %7d %9lld %8.2f %8.3f %8.3f %% %9.0f %9.2f %%  %-7s %s\n", what, baud,
                static_cast<long long>(size), f.lineSeconds, f.cpuSeconds, 100.0 * share,
                f.lineSeconds > 0 ? double(f.switches) / f.lineSeconds : 0.0, 100.0 * f.utilisation,
                f.ran && f.exact ? "exact" : "FAILED",
                goal <= 0 ? "" : (share <= goal ? "goal met" : "goal NOT met"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    QTemporaryDir dir;
    std::printf("%-30s %7s %9s %8s %8s %10s %9s %11s\n", "", "baud", "bytes", "line s", "CPU s", "CPU/line",
                "cs/line s", "utilisation");
    const struct { int baud; qint64 size; double goal; } cases[] = {
        {115200, 300000, 0.03},
        {9600, 30000, 0.01},
    };
    // What honouring an Xoff within the port's lead costs at the least: the port tops the driver
    // up by the step between its low and high lead, so it wakes once a step's line time, and each
    // wake-up costs at least what a plain thread paced the same way costs on this machine.
    for (const auto& c : cases) {
        LineSettings line;
        line.baud = c.baud;
        const LinePace pace = PaceFor(line);
        const int step = pace.xoffLead.high - pace.xoffLead.low;
        const int sleepUs = int(pace.charNs * step / 1000);
        const double wakeUps = 1e6 / sleepUs;
        const double floorUs = WakeUpFloorUs(sleepUs, step);
        std::printf("at %6d baud under Xon/Xoff the port keeps %d-%d characters in the driver and tops up %d\n"
                    "  every %d us: %.0f wake-ups a line second; a thread paced so costs %.1f us of CPU a wake-up\n"
                    "  on this machine, i.e. %.2f %% of a core before any other work\n",
                    c.baud, pace.xoffLead.low, pace.xoffLead.high, step, sleepUs, wakeUps, floorUs,
                    floorUs * wakeUps / 1e4);
    }
    std::printf("\n");
    for (const auto& c : cases) {
        const QByteArray data = bench::SampleProgram(quick ? c.size / 4 : c.size);
        Row("plain writer (reference)", c.baud, data.size(), PlainWriter(c.baud, data, dir.path()), 0);
        Row("own send loop, Xon/Xoff", c.baud, data.size(), OwnLoop(c.baud, true, data, dir.path()), c.goal);
        // Without Xoff to honour the port keeps 16 ms on the line instead of 8 characters: the
        // difference to the row above is what honouring an Xoff within 8 characters costs.
        Row("own send loop, no flow control", c.baud, data.size(), OwnLoop(c.baud, false, data, dir.path()), 0);
        Row("ASCII protocol", c.baud, data.size(), AsciiProtocol(c.baud, data, dir.path()), c.goal);
    }
    return 0;
}
