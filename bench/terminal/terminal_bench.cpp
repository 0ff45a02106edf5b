// The terminal receiving a long stream while it logs, as when a machine punches a big program
// into it. Figures: time against the line's own time, the longest the window took to answer
// (a 10 ms timer on the UI thread, its worst lateness), the view's size, whether the log holds
// every byte in order, and how long the log viewer takes to load the log.
//
//   terminal_bench               1 MB at 115200 (the line's pace, about 90 s), 10 MB unpaced
//   terminal_bench --size 10     10 MB at 115200 (about 15 minutes)
//   terminal_bench --quick       128 KB at 115200, 2 MB unpaced
#include "tessel/config/ConfigFile.h"
#include "tessel/review/LogViewer.h"
#include "tessel/terminal/ControlDisplay.h"
#include "tessel/terminal/TerminalView.h"
#include "tessel/terminal/TerminalWindow.h"
#include "tessel/transfer/PortSetup.h"
#include "tests/support/TestLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>

using namespace tessel;
using namespace tessel::test;

namespace {

QByteArray Program(qsizetype size)
{
    QByteArray data;
    data.reserve(size + 64);
    for (int line = 1; data.size() < size; ++line)
        data += "N" + QByteArray::number(line) + " G01 X" + QByteArray::number(line % 997) + ".25 Y-" +
                QByteArray::number(line % 313) + " F1200\r\n";
    return data;
}

struct Figures {
    double seconds = 0;
    double lineSeconds = 0;
    qint64 worstLateMs = 0;
    qsizetype viewChars = 0;
    bool logComplete = false;
    qint64 logBytes = 0;
    double viewerLoadMs = 0;
};

Figures Run(qsizetype size, int simBaud)
{
    Figures f;
    const QByteArray payload = Program(size);
    sim::SimOptions options;
    options.baud = simBaud;
    options.uploadStart = "?";
    options.punchProgram = payload;
    options.punch = true;
    InProcessSim line(options);
    QString error;
    if (!line.Start(error)) {
        std::fprintf(stderr, "terminal_bench: %s\n", qPrintable(error));
        return f;
    }

    ComPort port;
    ApplyPortDesignSettings(port);
    port.DeviceOverride = line.DevicePath();
    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    table.machines[0].speed = 115200;
    table.machineCount = 1;
    TerminalHost host;
    host.port = &port;
    host.table = &table;
    host.openPort = [&port](const MachineConfig& m) { return OpenPortForMachine(port, m).ok; };
    QByteArray log;
    TerminalWindow terminal(host);
    terminal.showLog = [&log](const QString& path, const QString&) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            log = file.readAll();
    };
    terminal.show();
    QTest::mouseClick(terminal.cbLogOut, Qt::LeftButton);
    QTest::mouseClick(terminal.cmdOpenPort, Qt::LeftButton);

    // How late the window answers a timer while the stream comes in.
    QElapsedTimer lateClock;
    qint64 lastTick = -1;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = lateClock.elapsed();
        if (lastTick >= 0)
            f.worstLateMs = std::max(f.worstLateMs, now - lastTick - 10);
        lastTick = now;
    });
    lateClock.start();
    tick.start();

    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(terminal.txtTerm, "?");
    const auto done = [&] { return line.Sim().Report().uploads == 1 && port.InBuffUsed() == 0; };
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QTest::qWait(100);   // the last read's event
    f.seconds = clock.nsecsElapsed() / 1e9;
    f.lineSeconds = double(payload.size()) * 10 / 115200;
    tick.stop();
    f.viewChars = terminal.txtTerm->ShownText().size();
    terminal.close();

    const QByteArray expected =
        "\r\nIn-->" + ReceivedText(payload, DisplayMode::Standard, BuildMnemonicTable()).toLatin1() + "\r\n-----";
    const qsizetype at = log.indexOf("\r\nIn-->");
    f.logComplete = at >= 0 && log.mid(at, expected.size()) == expected;
    f.logBytes = log.size();

    // The viewer on that log.
    QFile saved(QDir::temp().filePath(QStringLiteral("terminal_bench.log")));
    if (saved.open(QIODevice::WriteOnly)) {
        saved.write(log);
        saved.close();
        QElapsedTimer load;
        load.start();
        LogViewer viewer(saved.fileName(), false);
        viewer.show();
        QCoreApplication::processEvents();
        f.viewerLoadMs = load.nsecsElapsed() / 1e6;
        saved.remove();
    }
    line.Finish();
    return f;
}

void Print(const char* what, qsizetype size, const Figures& f)
{
    std::printf("%-26s %8.1f KB  %7.2f s (line at 115200: %7.2f s)  UI late at most %4lld ms  "
                "view %7lld chars  log %s (%lld bytes)  viewer load %7.1f ms\n",
                what, size / 1024.0, f.seconds, f.lineSeconds, static_cast<long long>(f.worstLateMs),
                static_cast<long long>(f.viewChars), f.logComplete ? "complete, in order" : "INCOMPLETE",
                static_cast<long long>(f.logBytes), f.viewerLoadMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qsizetype paced = 1024 * 1024;
    qsizetype unpaced = 10 * 1024 * 1024;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            paced = 128 * 1024;
            unpaced = 2 * 1024 * 1024;
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            paced = qsizetype(std::atof(argv[++i]) * 1024 * 1024);
        }
    }
    Print("at 115200", paced, Run(paced, 115200));
    Print("unpaced (4 Mbaud machine)", unpaced, Run(unpaced, 4000000));
    return 0;
}
