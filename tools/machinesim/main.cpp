// machinesim: a simulated CNC machine tool on a pseudo-terminal line.
#include "tools/machinesim/MachineSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

using tessel::sim::DecodeEscapes;
using tessel::sim::MachineSim;
using tessel::sim::SimOptions;

namespace {

MachineSim* running = nullptr;

void OnSignal(int) {
    if (running)
        running->Stop();
}

void OnPunchSignal(int) {
    if (running)
        running->PressPunch();
}

// Each line of standard input presses punch: an empty one punches the --punch program, one
// naming a file punches that file.
void ReadPunchKeys(MachineSim& sim)
{
    std::thread([&sim] {
        for (std::string line; std::getline(std::cin, line);) {
            if (line.empty()) {
                sim.PressPunch();
                continue;
            }
            QFile program(QString::fromLocal8Bit(line.c_str()));
            if (program.open(QIODevice::ReadOnly))
                sim.Punch(program.readAll());
            else
                std::fprintf(stderr, "machinesim: cannot read %s\n", line.c_str());
        }
    }).detach();
}

const char* kDescription =
    "A simulated machine tool on a pseudo-terminal line, for trying Tessel without a machine.\n"
    "\n"
    "Run with no options it makes the line, prints the device path (first line of output)\n"
    "and waits as a machine that takes whatever arrives. Point a COM port at that path in\n"
    "Tessel's port map (tessel.ports: COM1=/dev/pts/N), or let --port-map write it.\n"
    "It stops on Ctrl-C (or after one transfer with --once) and prints a report as JSON:\n"
    "characters received and sent, Xoffs sent, characters that still arrived after each\n"
    "Xoff, and the line utilisation while the control wanted data.\n"
    "\n"
    "Strings take C escapes: \\r \\n \\t \\e \\\\ \\xHH \\NNN (octal); e.g. --download-start '\\x12'.\n"
    "\n"
    "Examples:\n"
    "  machinesim --port-map ~/tessel.ports --com 2 --save got.nc\n"
    "  machinesim --baud 9600 --xon-xoff --drain 600 --high 192 --low 64\n"
    "  machinesim --download-start '\\x12' --download-ready '\\x11' --download-stop '\\x14' --download-end '\\x13'\n"
    "  machinesim --upload-start '\\x12' --upload-ready '%\\r\\n' --upload-end '%\\r\\n' --punch O1000.nc\n"
    "  machinesim --punch-on-key --punch O1000.nc --upload-end '%'   (Enter or SIGUSR1 punches)\n"
    "  machinesim --punch-on-key --punch O9999.nc --request --once --save answer.nc";

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("machinesim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    auto add = [&](const char* name, const char* help, const char* value = nullptr, const char* def = nullptr) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(help));
        if (value) {
            o.setValueName(QString::fromLatin1(value));
            if (def)
                o.setDefaultValue(QString::fromLatin1(def));
        }
        parser.addOption(o);
    };
    add("baud", "Line speed.", "rate", "9600");
    add("bits", "Bits per character on the wire: start + data + parity + stop (8N1 = 10).", "n", "10");
    add("format", "Character format instead of --bits: data bits, parity N/O/E, stop bits (e.g. 7E2).", "dps");
    add("xon-xoff", "Send Xoff at the high-water mark and Xon at the low-water mark; honour the PC's Xoff.");
    add("drain", "Characters per second the control works off its buffer (0: no limit, never full).", "cps", "0");
    add("high", "Buffer level that makes the control send Xoff.", "n", "192");
    add("low", "Buffer level at which it sends Xon.", "n", "64");
    add("download-start", "Download Start string the PC sends first.", "text");
    add("download-ready", "Ready string the machine answers Start with.", "text");
    add("download-stop", "Stop string that ends a download.", "text");
    add("download-end", "End string the machine answers Stop with.", "text");
    add("save", "File that receives the downloaded program.", "file");
    add("upload-start", "Upload Start string: the cue to punch the program.", "text");
    add("upload-ready", "Ready string sent before the program.", "text");
    add("upload-end", "End string sent after the program.", "text");
    add("punch", "Program file to punch for an upload.", "file");
    add("punch-delay", "Without --upload-start: punch this many ms after start.", "ms", "2000");
    add("punch-on-key", "Punch only when the operator presses punch: a line on standard input (an empty one\n"
                        "punches the --punch program, one naming a file that file) or SIGUSR1, while idle.");
    add("request", "What is punched is a request: take the download that answers it (with --once, finish\n"
                   "after that download, not after the punch).");
    add("drop-after", "Drop the line (as an unplugged adapter) after this many characters.", "n");
    add("once", "Finish after one download or upload.");
    add("echo", "Send back every character received.");
    add("port-map", "Write COM<n>=<device> into this port map file.", "file");
    add("com", "Port number for --port-map.", "n", "1");
    add("report", "Also write the final report to this file.", "file");
    add("realtime", "Run at real-time priority (needs the right to), so the machine is never late.");
    add("overrun-loses", "Characters the PC has no room for when they arrive are lost, as on a real line.");
    parser.process(app);

    SimOptions opt;
    opt.baud = parser.value(QStringLiteral("baud")).toInt();
    opt.bitsPerChar = parser.value(QStringLiteral("bits")).toInt();
    if (parser.isSet(QStringLiteral("format"))) {
        const QByteArray f = parser.value(QStringLiteral("format")).toLatin1().toUpper();
        const bool valid = f.size() == 3 && f[0] >= '5' && f[0] <= '8' && QByteArray("NOE").contains(f[1]) &&
                           (f[2] == '1' || f[2] == '2');
        if (!valid) {
            std::fprintf(stderr, "machinesim: --format takes data bits, parity and stop bits, e.g. 8N1\n");
            return 2;
        }
        opt.bitsPerChar = 1 + (f[0] - '0') + (f[1] == 'N' ? 0 : 1) + (f[2] - '0');
    }
    opt.xonXoff = parser.isSet(QStringLiteral("xon-xoff"));
    opt.drainCps = parser.value(QStringLiteral("drain")).toDouble();
    opt.highWater = parser.value(QStringLiteral("high")).toInt();
    opt.lowWater = parser.value(QStringLiteral("low")).toInt();
    auto text = [&](const char* name) { return DecodeEscapes(parser.value(QString::fromLatin1(name)).toLocal8Bit()); };
    opt.downloadStart = text("download-start");
    opt.downloadReady = text("download-ready");
    opt.downloadStop = text("download-stop");
    opt.downloadEnd = text("download-end");
    opt.uploadStart = text("upload-start");
    opt.uploadReady = text("upload-ready");
    opt.uploadEnd = text("upload-end");
    opt.saveFile = parser.value(QStringLiteral("save"));
    if (parser.isSet(QStringLiteral("punch"))) {
        QFile program(parser.value(QStringLiteral("punch")));
        if (!program.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "machinesim: cannot read %s\n", qPrintable(program.fileName()));
            return 2;
        }
        opt.punchProgram = program.readAll();
        opt.punch = true;
    }
    opt.punchDelayMs = parser.value(QStringLiteral("punch-delay")).toInt();
    opt.punchOnKey = parser.isSet(QStringLiteral("punch-on-key"));
    opt.punchAwaitsAnswer = parser.isSet(QStringLiteral("request"));
    if (parser.isSet(QStringLiteral("drop-after")))
        opt.dropAfter = parser.value(QStringLiteral("drop-after")).toLongLong();
    opt.once = parser.isSet(QStringLiteral("once"));
    opt.echo = parser.isSet(QStringLiteral("echo"));
    opt.portMapFile = parser.value(QStringLiteral("port-map"));
    opt.comNumber = parser.value(QStringLiteral("com")).toInt();
    opt.realtime = parser.isSet(QStringLiteral("realtime"));
    opt.overrunLoses = parser.isSet(QStringLiteral("overrun-loses"));
    if (opt.baud <= 0 || opt.bitsPerChar < 7 || opt.bitsPerChar > 12 || opt.lowWater >= opt.highWater) {
        std::fprintf(stderr, "machinesim: bad line or buffer settings (see --help)\n");
        return 2;
    }

    MachineSim sim(opt);
    QString error;
    if (!sim.OpenLine(error)) {
        std::fprintf(stderr, "machinesim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.DevicePath()));
    std::fflush(stdout);
    running = &sim;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (opt.punchOnKey) {
        std::signal(SIGUSR1, OnPunchSignal);
        ReadPunchKeys(sim);
    }
    sim.Run();
    running = nullptr;
    if (sim.Finished())
        ::usleep(300000);   // let the PC read the last characters before the line goes
    const QByteArray report = sim.Report().ToJson();
    std::printf("%s\n", report.constData());
    std::fflush(stdout);
    if (parser.isSet(QStringLiteral("report"))) {
        QFile file(parser.value(QStringLiteral("report")));
        if (!file.open(QIODevice::WriteOnly) || file.write(report + '\n') != report.size() + 1)
            return 1;
    }
    return sim.Report().saveError.isEmpty() ? 0 : 1;
}
