// upload_bench: nothing lost while the window is busy. The simulated machine punches a program
// at 115200 baud while the window's thread stalls for 2 s every 5 s (a slow dialog, a loaded PC),
// with Xon/Xoff and with no flow control. The port and the ASCII receive are set up as a
// machine's upload sets them up, with a status handler on the window's thread as the main
// window has. The machine runs as its own program and loses what the PC has no room for, as a
// real line does. Reference in the same run: the punched program, byte for byte.
//
//   upload_bench                      10 MB per flow setting (about 30 minutes in all)
//   upload_bench --megabytes N        N MB instead (0.5 takes about a minute and a half)

#include "BenchLine.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/protocol/ProtocolComponent.h"
#include "tessel/protocol/SelectProtocol.h"
#include "tessel/transfer/PortSetup.h"
#include "tessel/transfer/WaitPump.h"
#include "tests/support/TestLine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace tessel;
using namespace tessel::test;

namespace {

constexpr int kBaud = 115200;
constexpr int kStallEveryMs = 5000;
constexpr int kStallMs = 2000;

struct Figures {
    bool finished = false;
    qint64 saved = 0;
    bool exact = false;
    qint64 lost = -1;
    int stalls = 0;
    double seconds = 0;
};

Figures Upload(int handshake, const QByteArray& program, const QString& dir)
{
    Figures f;
    const QString punch = dir + QStringLiteral("/punch.nc");
    const QString target = dir + QStringLiteral("/got%1.nc").arg(handshake);
    QFile file(punch);
    if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size())
        return f;
    file.close();

    SimProcess machine;
    QStringList args{"--baud", QString::number(kBaud), "--punch", punch, "--punch-delay", "1000", "--overrun-loses"};
    if (handshake == 1)
        args << "--xon-xoff";
    QString error;
    if (!machine.Start(args, error)) {
        std::fprintf(stderr, "machinesim: %s\n", qPrintable(error));
        return f;
    }
    ComPort port;
    ApplyPortDesignSettings(port);
    port.DeviceOverride = machine.DevicePath();
    port.Baud = kBaud;
    ApplyHandshake(port, static_cast<FlowControl>(handshake));
    port.OutSize = OutSizeFor(TransferProtocol::Ascii, port.GetSWFlowOptions());
    if (!port.SetOpen(true)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(port.OpenErrorText()));
        return f;
    }
    ProtocolComponent protocol;
    protocol.SetComPort(&port);
    ApplyMainWindowProtocolDesign(protocol);
    MachineConfig m;
    if (!SelectProtocol(protocol, m))
        return f;
    // The window's status handler reads the counts, as the main window's does.
    [[maybe_unused]] qint64 shown = 0;
    protocol.OnProtocolStatus = [&](uint16_t) { shown = protocol.BytesTransferred(); };
    int finish = 1;
    protocol.OnProtocolFinish = [&](int code) { finish = code; };
    protocol.SetFileName(target);

    QTimer stall;
    stall.setInterval(kStallEveryMs);
    QObject::connect(&stall, &QTimer::timeout, [&f] {
        ++f.stalls;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
    });
    QElapsedTimer clock;
    clock.start();
    if (protocol.StartReceive() != 0)
        return f;
    stall.start();
    while (finish == 1)
        PumpEvents(std::chrono::milliseconds(10));
    stall.stop();
    f.seconds = clock.nsecsElapsed() / 1e9;
    f.finished = finish == 0;
    port.SetOpen(false);
    const QByteArray out = machine.Finish();
    f.lost = QJsonDocument::fromJson(out.mid(out.lastIndexOf('{'))).object().value(QStringLiteral("bytes_lost")).toInteger(-1);
    QFile got(target);
    if (got.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = got.readAll();
        f.saved = bytes.size();
        f.exact = bytes == program;
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double megabytes = 10;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--megabytes") == 0)
            megabytes = std::atof(argv[i + 1]);
    }
    QTemporaryDir dir;
    const QByteArray program = bench::SampleProgram(qint64(megabytes * 1e6));
    std::printf("An upload of %lld bytes at %d baud; the window's thread stalls %d ms every %d ms.\n",
                static_cast<long long>(program.size()), kBaud, kStallMs, kStallEveryMs);
    std::printf("%-18s %10s %10s %12s %8s %9s  %s\n", "flow", "punched", "saved", "lost at line", "stalls",
                "seconds", "saved == punched");
    bool ok = true;
    for (const auto& [name, handshake] : {std::pair<const char*, int>{"Xon/Xoff", 1}, {"none", 0}}) {
        const Figures f = Upload(handshake, program, dir.path());
        std::printf("%-18s %10lld %10lld %12lld %8d %9.1f  %s\n", name, static_cast<long long>(program.size()),
                    static_cast<long long>(f.saved), static_cast<long long>(f.lost), f.stalls, f.seconds,
                    f.finished && f.exact ? "yes" : "NO");
        std::fflush(stdout);
        ok = ok && f.finished && f.exact && f.lost == 0;
    }
    std::printf("goal (every punched byte saved, none lost on the line): %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
