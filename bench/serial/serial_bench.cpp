// Line utilisation and Xoff overrun of the port against the simulated drip-fed control.
//
// A stream of 30-character blocks goes to a control that works its buffer off a little
// slower than the line delivers, so it holds us with Xoff again and again. Printed beside
// our figures: the line's theoretical rate, and a plain writer (blocking writes, the
// driver's own Xon/Xoff) on the same kind of line, as a program without pacing behaves.
//
//   serial_bench            1 MB at 115200, 64 KB at 9600
//   serial_bench --quick    an eighth of that
#include "BenchLine.h"
#include "BusyControl.h"
#include "PortFeed.h"
#include "tessel/platform/serial/ComPort.h"
#include "tests/support/TestLine.h"
#include "XoffWatch.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

namespace {

constexpr int kBlock = 30;
constexpr int kBitsPerChar = 10;   // 8N1

QByteArray Stream(qsizetype size)
{
    QByteArray data;
    data.reserve(size);
    for (int line = 0; data.size() < size; ++line) {
        QByteArray block = "N" + QByteArray::number(line) + " G01 X12.345 Y-6.789 F250";
        block = block.leftJustified(kBlock - 2, ' ', true) + "\r\n";
        data += block;
    }
    data.truncate(size);
    return data;
}

sim::SimOptions Control(int baud)
{
    sim::SimOptions o;
    o.baud = baud;
    o.bitsPerChar = kBitsPerChar;
    return bench::BusyControl(o);
}

struct Result {
    sim::SimReport report;
    double seconds = 0;
    bool exact = false;
    // Per Xoff, from the port's side of the line (ComPort runs only).
    std::vector<int64_t> xoffDelayNs;   // from the machine's write to the port's read
    std::vector<int> onTheWay;          // characters the port wrote while the Xoff was on its way
    std::vector<int> inFlight;          // characters an ideal line had queued when the machine sent it
    int afterHeld = 0;                  // characters written after the port had read an Xoff
};

// Splits each Xoff's overrun, as an ideal line fed with the port's writes would have it, into
// what was queued when the machine sent it, what the port wrote before the Xoff reached it,
// and what it wrote after (which must be nothing). The pseudo-terminal and the simulator's
// own wake-ups are left out: they are the test line's, not the port's.
void SplitOverruns(const bench::XoffWatch& watch, int baud, Result& r)
{
    const int64_t charNs = int64_t(1'000'000'000) * kBitsPerChar / baud;
    const auto& sent = r.report.xoffSentNs;
    const size_t n = std::min({sent.size(), watch.xoffReadNs.size(), r.report.afterXoff.size()});
    for (size_t k = 0; k < n; ++k) {
        const int64_t got = watch.xoffReadNs[k];
        const int64_t released = k < watch.xonReadNs.size() ? watch.xonReadNs[k] : INT64_MAX;
        const int onTheWay = watch.WrittenBetween(sent[k], got);
        const int after = watch.WrittenBetween(got, released);
        r.xoffDelayNs.push_back(got - sent[k]);
        r.onTheWay.push_back(onTheWay);
        r.inFlight.push_back(watch.QueuedAt(sent[k], charNs));
        r.afterHeld += after;
    }
}

Result RunPort(int baud, const QByteArray& data)
{
    InProcessSim machine(Control(baud));
    QString error;
    if (!machine.Start(error)) {
        std::fprintf(stderr, "line: %s\n", qPrintable(error));
        return {};
    }
    ComPort port;
    auto device = std::make_unique<bench::XoffWatch>();
    const bench::XoffWatch& watch = *device;
    port.SetDeviceForTesting(std::move(device));
    port.DeviceOverride = machine.DevicePath();
    port.Baud = baud;
    port.OutSize = 8192;
    port.SetSWFlowOptions(SWFlowOptions::swfBoth);
    if (!port.SetOpen(true)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(port.OpenErrorText()));
        return {};
    }
    QElapsedTimer timer;
    timer.start();
    bench::FeedPort(port, data, kBlock);
    PumpUntil([&] { return machine.Sim().Received().size() >= data.size(); }, 600000);
    Result r;
    r.seconds = timer.elapsed() / 1000.0;
    port.SetOpen(false);
    machine.Finish();
    r.report = machine.Sim().Report();
    r.exact = machine.Sim().Received() == data;
    SplitOverruns(watch, baud, r);
    return r;
}

// A program that hands its blocks to the driver as fast as it takes them and leaves
// Xon/Xoff to the driver.
Result RunPlainWriter(int baud, const QByteArray& data)
{
    InProcessSim machine(Control(baud));
    QString error;
    if (!machine.Start(error))
        return {};
    const int fd = bench::OpenReferenceLine(machine.DevicePath(), baud);
    QElapsedTimer timer;
    timer.start();
    for (qsizetype done = 0; done < data.size(); done += kBlock) {
        const qsizetype n = std::min<qsizetype>(kBlock, data.size() - done);
        if (::write(fd, data.constData() + done, size_t(n)) != n)
            break;
    }
    PumpUntil([&] { return machine.Sim().Received().size() >= data.size(); }, 600000);
    Result r;
    r.seconds = timer.elapsed() / 1000.0;
    ::close(fd);
    machine.Finish();
    r.report = machine.Sim().Report();
    r.exact = machine.Sim().Received() == data;
    return r;
}

// The test rig's own share: how late a byte written to the pseudo-terminal reaches the
// other side. A real UART has no such hop; here its late deliveries show up as gaps on the
// line and as characters after an Xoff.
void PrintRigLatency(int samples)
{
    PtyLine pair;
    if (!pair.Ok())
        return;
    const int slave = ::open(pair.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    std::vector<int64_t> sentAt(size_t(samples), 0);
    std::vector<int64_t> latency;
    latency.reserve(size_t(samples));
    auto now = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count(); };
    std::thread writer([&] {
        for (int i = 0; i < samples; ++i) {
            sentAt[size_t(i)] = now();
            [[maybe_unused]] ssize_t w = ::write(slave, "x", 1);
            ::usleep(300);
        }
    });
    for (int i = 0; i < samples;) {
        const qsizetype got = pair.Read(2000, 1).size();
        if (got == 0)
            break;
        const int64_t t = now();
        for (qsizetype k = 0; k < got && i < samples; ++k, ++i)
            latency.push_back(t - sentAt[size_t(i)]);
    }
    writer.join();
    ::close(slave);
    if (latency.empty())
        return;
    std::sort(latency.begin(), latency.end());
    auto at = [&](double q) { return double(latency[size_t(q * double(latency.size() - 1))]) / 1000.0; };
    const auto late = std::count_if(latency.begin(), latency.end(), [](int64_t l) { return l > 700000; });
    std::printf("pseudo-terminal delivery of one byte (%zu samples): median %.0f us, 99 %% %.0f us, "
                "99.9 %% %.0f us, worst %.0f us; later than 0.7 ms: %.2f %%\n\n",
                latency.size(), at(0.5), at(0.99), at(0.999), at(1.0), 100.0 * double(late) / double(latency.size()));
}

void Print(const char* who, int baud, qsizetype size, const Result& r, int limit)
{
    const double theoretical = double(baud) / kBitsPerChar;
    std::vector<int> after = r.report.afterXoff;
    std::sort(after.begin(), after.end());
    auto at = [&](double q) { return after.empty() ? 0 : after[size_t(double(after.size() - 1) * q)]; };
    const auto over = std::count_if(after.begin(), after.end(), [&](int n) { return n > limit; });
    std::printf("%-14s %6d %8lld  %7.1f cps  %7.1f cps  %7.3f %%  %5d  %6d %5d %5d %6d %5lld  %5d %7.2f  %6.1f s  %s\n",
                who, baud, (long long)size, theoretical, theoretical * r.report.utilisation,
                100.0 * r.report.utilisation, r.report.xoffs, at(0.5), at(0.95), at(0.99), r.report.afterXoffMax,
                (long long)over, r.report.gaps, r.report.longestGapMs, r.seconds, r.exact ? "exact" : "DIFFERS");
    if (!r.xoffDelayNs.empty()) {
        std::vector<int64_t> delay = r.xoffDelayNs;
        std::sort(delay.begin(), delay.end());
        auto us = [&](double q) { return double(delay[size_t(double(delay.size() - 1) * q)]) / 1000.0; };
        std::printf("  each Xoff, from the machine's write to the port's read: median %.0f us, p99 %.0f us, max %.0f us\n",
                    us(0.5), us(0.99), us(1.0));
        std::vector<int> ideal;
        for (size_t k = 0; k < r.inFlight.size(); ++k)
            ideal.push_back(r.inFlight[k] + r.onTheWay[k]);
        std::sort(ideal.begin(), ideal.end());
        auto chars = [&](double q) { return ideal[size_t(double(ideal.size() - 1) * q)]; };
        std::printf("  the port's writes on an ideal line: characters after each Xoff median %d, p99 %d, max %d "
                    "(queued at most %d, written while it was on its way at most %d); written after the port had "
                    "it: %d\n",
                    chars(0.5), chars(0.99), chars(1.0), *std::max_element(r.inFlight.begin(), r.inFlight.end()),
                    *std::max_element(r.onTheWay.begin(), r.onTheWay.end()), r.afterHeld);
        for (size_t k = 0; k < r.xoffDelayNs.size(); ++k) {
            if (r.report.afterXoff[k] > limit)
                std::printf("  over the limit at the machine: %d characters; on an ideal line %d queued + %d written "
                            "while the Xoff took %.0f us to reach the port\n",
                            r.report.afterXoff[k], r.inFlight[k], r.onTheWay[k], double(r.xoffDelayNs[k]) / 1000.0);
        }
    }
    if (std::getenv("BENCH_VERBOSE"))
        std::printf("  %s\n", r.report.ToJson().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    EnsureCoreApp();
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int divisor = quick ? 8 : 1;
    std::printf("Control works off 90 %% of the line rate; Xoff at 192, Xon at 64 characters; 30-character blocks.\n");
    std::printf("line rate = utilisation x theoretical, while the control wants data.\n\n");
    PrintRigLatency(quick ? 5000 : 20000);
    std::printf("%-14s %6s %8s  %11s  %11s  %9s  %5s  %6s %5s %5s %6s %5s  %5s %7s  %8s\n", "sender", "baud",
                "bytes", "theoretical", "line rate", "utilised", "xoffs", "median", "p95", "p99", "max", "over",
                "gaps", "longest", "elapsed");
    std::printf("%-14s %6s %8s  %11s  %11s  %9s  %5s  %30s  %13s\n", "", "", "", "", "", "", "",
                "(characters after Xoff; over limit)", "(line idle, ms)");
    const struct { int baud; qsizetype size; qsizetype plainSize; } cases[] = {
        {9600, 64 * 1024, 4 * 1024},
        {115200, 1024 * 1024, 64 * 1024},
    };
    bool ok = true;        // as the simulated machine saw it
    bool portOk = true;    // overrun as the port's own writes would put it on an ideal line
    for (const auto& c : cases) {
        const QByteArray data = Stream(c.size / divisor);
        const Result ours = RunPort(c.baud, data);
        const int limit = c.baud == 9600 ? 10 : 16;
        Print("ComPort", c.baud, data.size(), ours, limit);
        const QByteArray plainData = Stream(c.plainSize / divisor);
        Print("plain writer", c.baud, plainData.size(), RunPlainWriter(c.baud, plainData), limit);
        const bool fast = ours.exact && ours.report.utilisation >= 0.995;
        ok = ok && fast && ours.report.afterXoffMax <= limit;
        int idealMax = 0;
        for (size_t k = 0; k < ours.inFlight.size(); ++k)
            idealMax = std::max(idealMax, ours.inFlight[k] + ours.onTheWay[k]);
        portOk = portOk && fast && ours.afterHeld == 0 && idealMax <= limit;
    }
    std::printf("\ntargets: utilisation >= 99.5 %%, after Xoff <= 10 (9600) / 16 (115200): %s at the simulated "
                "machine; %s with the port's writes on an ideal line\n",
                ok ? "met" : "NOT met", portOk ? "met" : "NOT met");
    return ok ? 0 : 1;
}
