// The serial benchmark's 9600-baud Xon/Xoff download through ser2net by RFC 2217 (and by raw
// TCP with the server set for Xon/Xoff), beside the same download on a direct line in the
// same run: line use, and the characters the control received after each Xoff.
//
// The control works its buffer off a little slower than the line delivers, so it holds the
// line with Xoff again and again. Over the network the server's own UART honours the Xoff.
//
//   network_bench            64 KB
//   network_bench --quick    8 KB
#include "BusyControl.h"
#include "PortFeed.h"
#include "tessel/platform/serial/ComPort.h"
#include "tests/support/Ser2Net.h"
#include "tests/support/TestLine.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using namespace tessel;
using namespace tessel::test;

namespace {

constexpr int kBaud = 9600;
constexpr int kBlock = 30;
constexpr int kBitsPerChar = 10;   // 8N1
constexpr int kAfterXoffLimit = 10;   // what the direct line's pace allows at 9600

QByteArray Stream(qsizetype size)
{
    QByteArray data;
    for (int line = 0; data.size() < size; ++line) {
        QByteArray block = "N" + QByteArray::number(line) + " G01 X12.345 Y-6.789 F250";
        data += block.leftJustified(kBlock - 2, ' ', true) + "\r\n";
    }
    data.truncate(size);
    return data;
}

sim::SimOptions Control()
{
    sim::SimOptions o;
    o.baud = kBaud;
    o.bitsPerChar = kBitsPerChar;
    return bench::BusyControl(o);
}

struct Result {
    sim::SimReport report;
    double seconds = 0;
    bool exact = false;
    bool ran = false;
};

// One download; `server` empty: the direct line.
Result Run(const QByteArray& data, std::optional<Ser2Net::Mode> server)
{
    Result r;
    InProcessSim machine(Control());
    QString error;
    if (!machine.Start(error)) {
        std::fprintf(stderr, "line: %s\n", qPrintable(error));
        return r;
    }
    Ser2Net ser2net;
    ComPort port;
    port.DeviceOverride = machine.DevicePath();
    if (server) {
        const QString settings = *server == Ser2Net::Mode::RawTcp ? QStringLiteral("9600n81,local,XONXOFF")
                                                                  : QStringLiteral("1200n81,local");
        if (!ser2net.Start(*server, machine.DevicePath(), settings, error)) {
            std::fprintf(stderr, "ser2net: %s\n", qPrintable(error));
            return r;
        }
        port.DeviceOverride = ser2net.Address();
    }
    port.Baud = kBaud;
    port.OutSize = 8192;
    port.SetSWFlowOptions(SWFlowOptions::swfBoth);
    if (!port.SetOpen(true)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(port.OpenErrorText()));
        return r;
    }
    QElapsedTimer timer;
    timer.start();
    bench::FeedPort(port, data, kBlock);
    PumpUntil([&] { return machine.Sim().Received().size() >= data.size(); }, 600000);
    r.seconds = timer.elapsed() / 1000.0;
    port.SetOpen(false);
    machine.Finish();
    r.report = machine.Sim().Report();
    r.exact = machine.Sim().Received() == data;
    r.ran = true;
    return r;
}

void Print(const char* who, const Result& r)
{
    std::vector<int> after = r.report.afterXoff;
    std::sort(after.begin(), after.end());
    auto at = [&](double q) { return after.empty() ? 0 : after[size_t(double(after.size() - 1) * q)]; };
    std::printf("%-22s %8.3f %%  %5d  %6d %5d %5d  %5d %7.2f  %6.1f s  %s\n", who, 100.0 * r.report.utilisation,
                r.report.xoffs, at(0.5), at(0.95), r.report.afterXoffMax, r.report.gaps, r.report.longestGapMs,
                r.seconds, r.ran ? (r.exact ? "exact" : "DIFFERS") : "DID NOT RUN");
    if (std::getenv("BENCH_VERBOSE"))
        std::printf("  %s\n", r.report.ToJson().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    EnsureCoreApp();
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const QByteArray data = Stream(quick ? 8 * 1024 : 64 * 1024);
    std::printf("%lld bytes at %d baud, 8N1; the control works off 90 %% of the line rate; Xoff at 192, Xon at 64.\n\n",
                (long long)data.size(), kBaud);
    std::printf("%-22s %10s  %5s  %6s %5s %5s  %5s %7s  %8s\n", "line", "line use", "xoffs", "median", "p95", "max",
                "gaps", "longest", "elapsed");
    std::printf("%-22s %10s  %5s  %18s  %13s\n", "", "", "", "(chars after Xoff)", "(line idle, ms)");
    const Result direct = Run(data, std::nullopt);
    Print("direct (pty)", direct);
    const Result rfc2217 = Run(data, Ser2Net::Mode::Rfc2217);
    Print("ser2net, RFC 2217", rfc2217);
    const Result raw = Run(data, Ser2Net::Mode::RawTcp);
    Print("ser2net, raw TCP", raw);
    const bool near = rfc2217.exact && direct.exact && rfc2217.report.utilisation >= direct.report.utilisation - 0.01;
    const bool held = rfc2217.report.afterXoffMax <= std::max(kAfterXoffLimit, direct.report.afterXoffMax);
    std::printf("\ntargets for RFC 2217: line use within 1 %% of the direct line: %s; after each Xoff no more than "
                "the direct line allows (%d): %s\n",
                near ? "met" : "NOT met", std::max(kAfterXoffLimit, direct.report.afterXoffMax), held ? "met" : "NOT met");
    return near && held ? 0 : 1;
}
