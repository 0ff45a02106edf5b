// download_bench: how busy the own send loop keeps the line. A prepared program goes to the
// simulated machine over a pseudo-terminal paced at the line's rate; the machine measures how
// much of the time it was receiving. The reference is the same data written straight to the
// line in one go on a fresh machine, which shows what the line and the simulator allow.
//
// A last figure shows how quiet Stop makes the line: the characters that still reach the
// machine after Stop is pressed half-way through a program.
//
//   download_bench            1 MB at 115200 and 64 KB at 9600 (about three minutes)
//   download_bench --quick    128 KB at 115200 and 16 KB at 9600

#include "BenchLine.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/transfer/ComPortLine.h"
#include "tessel/transfer/SendLoop.h"
#include "tools/machinesim/MachineSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace tessel;

namespace {

struct Figures {
    double seconds = 0;
    double utilisation = 0;
    uint64_t received = 0;
    int xoffs = 0;
    int afterXoffMax = 0;
    int gaps = 0;
    double longestGapMs = 0;
};

struct Line {
    sim::MachineSim machine;
    std::thread thread;
    explicit Line(const sim::SimOptions& o) : machine(o) {}
    bool Start()
    {
        QString error;
        if (!machine.OpenLine(error)) {
            std::fprintf(stderr, "no line: %s\n", qPrintable(error));
            return false;
        }
        thread = std::thread([this] { machine.Run(); });
        return true;
    }
    Figures Finish(qint64 expected, double seconds, int baud)
    {
        // The machine may still be taking what the line holds: give it the line's time.
        const qint64 limitMs = 30000 + expected * 10 * 1000 / baud;
        QElapsedTimer t;
        t.start();
        while (machine.Report().dataBytes < uint64_t(expected) && t.elapsed() < limitMs)
            ::usleep(10000);
        machine.Stop();
        thread.join();
        const sim::SimReport r = machine.Report();
        return {seconds, r.utilisation, r.dataBytes, r.xoffs, r.afterXoffMax, r.gaps, r.longestGapMs};
    }
};

sim::SimOptions Options(int baud, bool xoff)
{
    sim::SimOptions o;
    o.baud = baud;
    o.realtime = std::getenv("BENCH_NO_RT") == nullptr;   // as a control's firmware: when allowed
    if (xoff) {
        // A control that works off its buffer slower than the line fills it.
        o.xonXoff = true;
        o.drainCps = baud / 10 * 0.8;
        o.highWater = 256;
        o.lowWater = 64;
    }
    return o;
}

Figures OwnLoop(int baud, const QByteArray& data, bool xoff)
{
    Line line(Options(baud, xoff));
    if (!line.Start())
        return {};
    ComPort port;
    port.DeviceOverride = line.machine.DevicePath();
    port.Baud = baud;
    port.InSize = 8192;
    port.OutSize = 8192;
    port.SetSWFlowOptions(SWFlowOptions::swfBoth);
    if (!port.SetOpen(true)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(port.DevicePath()));
        return {};
    }
    ComPortLine portLine(port);
    TransferFlags flags;
    SendHooks hooks;
    hooks.pump = &PumpEvents;
    QElapsedTimer t;
    t.start();
    const SendResult result = SendPreparedData(portLine, flags, data, '\n', 0, hooks);
    const double seconds = t.elapsed() / 1000.0;
    if (result != SendResult::Complete)
        std::fprintf(stderr, "send loop ended early\n");
    port.SetOpen(false);
    return line.Finish(data.size(), seconds, baud);
}

Figures Reference(int baud, const QByteArray& data)
{
    Line line(Options(baud, false));
    if (!line.Start())
        return {};
    const int fd = ::open(line.machine.DevicePath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
    QElapsedTimer t;
    t.start();
    for (qint64 done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0)
            done += n;
        else
            ::usleep(1000);
    }
    const Figures f = line.Finish(data.size(), 0, baud);
    ::close(fd);
    return {t.elapsed() / 1000.0, f.utilisation, f.received, 0, 0, f.gaps, f.longestGapMs};
}

// Characters that reach the machine after Stop, pressed once half the program has arrived.
void StopRow(int baud, const QByteArray& data)
{
    Line line(Options(baud, false));
    if (!line.Start())
        return;
    ComPort port;
    port.DeviceOverride = line.machine.DevicePath();
    port.Baud = baud;
    port.OutSize = 8192;
    port.SetSWFlowOptions(SWFlowOptions::swfBoth);
    if (!port.SetOpen(true)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(port.DevicePath()));
        return;
    }
    ComPortLine portLine(port);
    TransferFlags flags;
    SendHooks hooks;
    uint64_t atStop = 0;
    hooks.pump = [&](std::chrono::microseconds wait) {
        PumpEvents(wait);
        const sim::SimReport r = line.machine.Report();
        if (!flags.stopRequested && r.dataBytes >= uint64_t(data.size() / 2)) {
            atStop = r.bytesReceived;   // as the Stop button does
            flags.stopRequested = true;
            flags.cancelRequested = true;
        }
    };
    const SendResult result = SendPreparedData(portLine, flags, data, '\n', 0, hooks);
    ::usleep(500000);   // whatever was on its way has landed by now
    const uint64_t after = line.machine.Report().bytesReceived - atStop;
    port.SetOpen(false);
    line.machine.Stop();
    line.thread.join();
    std::printf("%-28s %7d   %s half-way: %llu characters reached the machine after it\n", "own send loop, Stop",
                baud, result == SendResult::Stopped ? "stopped" : "NOT stopped",
                static_cast<unsigned long long>(after));
}

void Row(const char* what, int baud, qint64 size, const Figures& f)
{
    const double ideal = double(size) * 10 / baud;
    std::printf("%-28s %7d %9lld %9.2f %9.2f %10.2f %%", what, baud, static_cast<long long>(size),
                ideal, f.seconds, 100.0 * f.utilisation);
    std::printf("   line idle %d times, longest %.2f ms", f.gaps, f.longestGapMs);
    if (f.xoffs > 0)
        std::printf("   %d Xoffs, at most %d characters after one", f.xoffs, f.afterXoffMax);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const qint64 fast = quick ? 128 * 1024 : 1024 * 1024;
    const qint64 slow = quick ? 16 * 1024 : 64 * 1024;

    std::printf("%-28s %7s %9s %9s %9s %12s\n", "", "baud", "bytes", "ideal s", "loop s", "utilisation");
    for (const auto& [baud, size] : {std::pair<int, qint64>{115200, fast}, {9600, slow}}) {
        const QByteArray data = bench::SampleProgram(size);
        Row("reference (one write)", baud, data.size(), Reference(baud, data));
        Row("own send loop", baud, data.size(), OwnLoop(baud, data, false));
    }
    const QByteArray held = bench::SampleProgram(quick ? 8 * 1024 : 32 * 1024);
    Row("own send loop, Xoff held", 9600, held.size(), OwnLoop(9600, held, true));
    for (const int baud : {38400, 115200})
        StopRow(baud, bench::SampleProgram(quick ? 16 * 1024 : 64 * 1024));
    return 0;
}
