// service_bench: the tesseld program serving many drip-fed controls at 9600 baud at once.
//
// Each control is a simulated machine on a pseudo-terminal, on a thread of its own in this
// process (at real-time priority when allowed, as hardware is never late), working its buffer
// off at 90 % of the line's rate, so that it holds the line with Xoff again and again and
// wants data whenever the line idles. The same program is queued on every line through the
// API at once, and the controls say how busy the line was while they wanted data. The
// reference is one line served alone, measured first in the same run.
//
// One tesseld serves every line: tesseld.conf names each machine's line, as a shop with more
// lines than COM 1 to COM 9 does.
//
//   service_bench                    16 lines, 28,800 characters each (about 33 s)
//   service_bench --lines 4 --bytes 4800
// BENCH_NO_RT=1 runs the controls at normal priority.

#include "BenchLine.h"
#include "BusyControl.h"
#include "ServiceProcess.h"
#include "ShopFolder.h"
#include "tests/support/DripFedLine.h"
#include "tests/support/TestLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <vector>

using namespace tessel;

namespace {

constexpr int kBaud = 9600;
constexpr int kBitsPerChar = 10;   // 8N1
constexpr int kPollMs = 1000;      // as often as the status page asks
constexpr int kReadyMs = 30000;

// Goals.
constexpr double kLineUse = 0.995;
constexpr double kSameAsAlone = 0.001;   // how far below the single line a line may fall
constexpr int kAfterXoff = 10;
constexpr double kCpuPerLine = 0.01;     // of one core
constexpr double kPeakMiB = 128;

sim::SimOptions Control()
{
    sim::SimOptions o = test::DripFedControl(kBaud);
    o.bitsPerChar = kBitsPerChar;
    return bench::BusyControl(o);
}

// CPU time of this process: the controls' threads, and the little the main thread asks.
double OwnCpuSeconds()
{
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// Threads of this process at real-time priority: the controls that got it.
int RealtimeThreads()
{
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (::sched_getscheduler(task.toInt()) == SCHED_FIFO)
            ++count;
    return count;
}

struct LineResult {
    QString machine;
    sim::SimReport report;
    QString outcome;
    bool exact = false;
};

struct RunResult {
    bool ok = false;
    std::vector<LineResult> lines;
    double seconds = 0;
    double cpuSeconds = 0;       // the services'
    double controlsCpuSeconds = 0;
    qint64 peakKiB = 0;
    int services = 0;
    int realtime = 0;
};

// One tesseld and the lines it serves.
struct Service {
    bench::ShopFolder folder;
    bench::ServiceProcess process;
    std::vector<size_t> lines;   // into the run's lines
    std::vector<quint64> ids;    // what was queued on each
};

// Each line's machine object from the service's list, in the folder's order.
std::vector<QJsonObject> Machines(Service& service)
{
    const std::optional<QJsonObject> answer = service.process.Get(QStringLiteral("/api/machines"));
    std::vector<QJsonObject> found(service.folder.indices.size());
    if (!answer)
        return found;
    for (const QJsonValue& value : answer->value(QStringLiteral("machines")).toArray()) {
        const QJsonObject machine = value.toObject();
        const auto at = std::find(service.folder.indices.begin(), service.folder.indices.end(),
                                  machine.value(QStringLiteral("index")).toInt());
        if (at != service.folder.indices.end())
            found[size_t(at - service.folder.indices.begin())] = machine;
    }
    return found;
}

bool AllIdle(Service& service)
{
    const std::vector<QJsonObject> machines = Machines(service);
    return std::all_of(machines.begin(), machines.end(),
                       [](const QJsonObject& m) { return m.value(QStringLiteral("state")).toString() == "idle"; });
}

// The outcome of each line's download once every one has ended; none while any runs.
std::vector<QString> Outcomes(Service& service)
{
    const std::vector<QJsonObject> machines = Machines(service);
    std::vector<QString> outcomes;
    for (size_t k = 0; k < machines.size(); ++k) {
        const QJsonObject last = machines[k].value(QStringLiteral("last")).toObject();
        if (quint64(last.value(QStringLiteral("id")).toInteger()) != service.ids[k])
            return {};
        outcomes.push_back(last.value(QStringLiteral("outcome")).toString());
    }
    return outcomes;
}

void Fail(const QString& text)
{
    std::fprintf(stderr, "service_bench: %s\n", qPrintable(text));
}

RunResult Run(const QString& dir, int count, const QByteArray& program)
{
    RunResult run;
    std::vector<std::unique_ptr<test::InProcessSim>> controls;
    QString error;
    for (int k = 0; k < count; ++k) {
        controls.push_back(std::make_unique<test::InProcessSim>(Control()));
        if (!controls.back()->Start(error)) {
            Fail(QStringLiteral("no line: ") + error);
            return {};
        }
    }
    std::vector<std::unique_ptr<Service>> services;
    {
        auto service = std::make_unique<Service>();
        std::vector<bench::ShopLine> lines;
        for (int k = 0; k < count; ++k) {
            lines.push_back({QStringLiteral("Mill %1").arg(k + 1, 2, 10, QLatin1Char('0')), controls[size_t(k)]->DevicePath()});
            service->lines.push_back(size_t(k));
            run.lines.push_back({lines.back().machine, {}, {}, false});
        }
        const QString folder = QDir(dir).filePath(QStringLiteral("service-%1").arg(services.size() + 1));
        if (!QDir().mkpath(folder) || !bench::WriteShopFolder(folder, kBaud, lines, program, service->folder, error)
            || !service->process.Start(service->folder.config, service->folder.service, service->folder.history, error)) {
            Fail(error);
            return {};
        }
        services.push_back(std::move(service));
    }
    run.services = int(services.size());
    for (auto& service : services) {
        if (!test::PumpUntil([&] { return AllIdle(*service); }, kReadyMs)) {
            Fail(QStringLiteral("the lines were not taken:\n") + QString::fromLocal8Bit(service->process.Log()));
            return {};
        }
    }
    run.realtime = RealtimeThreads();

    double cpuBefore = 0;
    for (auto& service : services)
        cpuBefore += service->process.CpuSeconds();
    const double controlsBefore = OwnCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (auto& service : services) {
        for (int index : service->folder.indices) {
            const std::optional<QJsonObject> queued = service->process.Post(
                QStringLiteral("/api/machines/%1/queue").arg(index), QJsonObject{{QStringLiteral("program"), bench::kShopProgram}});
            if (!queued) {
                Fail(QStringLiteral("queueing on machine %1 was refused").arg(index));
                return {};
            }
            service->ids.push_back(quint64(queued->value(QStringLiteral("id")).toInteger()));
        }
    }
    // Several times the line's own time, for a computer busy with other work.
    const qint64 lineMs = qint64(program.size()) * kBitsPerChar * 1000 / kBaud;
    const int limitMs = int(10 * lineMs + 60000);
    std::vector<std::vector<QString>> outcomes(services.size());
    bool ended = false;
    while (!ended && timer.elapsed() < limitMs) {
        test::PumpFor(kPollMs);
        ended = true;
        for (size_t s = 0; s < services.size(); ++s) {
            if (outcomes[s].empty())
                outcomes[s] = Outcomes(*services[s]);
            ended = ended && !outcomes[s].empty();
        }
    }
    run.seconds = double(timer.elapsed()) / 1000.0;
    run.controlsCpuSeconds = OwnCpuSeconds() - controlsBefore;
    for (auto& service : services) {
        run.cpuSeconds += service->process.CpuSeconds();
        run.peakKiB += service->process.PeakKiB();
    }
    run.cpuSeconds -= cpuBefore;
    if (!ended)
        Fail(QStringLiteral("not every download ended within %1 s").arg(limitMs / 1000));

    for (size_t s = 0; s < services.size(); ++s) {
        Service& service = *services[s];
        for (size_t k = 0; k < service.lines.size(); ++k) {
            const size_t line = service.lines[k];
            test::InProcessSim& control = *controls[line];
            // The control has taken the last character before it answers Stop with End.
            test::PumpUntil([&] { return control.Sim().Report().downloads >= 1; }, 5000);
            control.Finish();
            LineResult& result = run.lines[line];
            result.report = control.Sim().Report();
            result.outcome = k < outcomes[s].size() ? outcomes[s][k] : QStringLiteral("not ended");
            result.exact = control.Sim().Received() == service.folder.expected[k];
        }
        if (!service.process.Stop())
            Fail(QStringLiteral("tesseld did not end cleanly:\n") + QString::fromLocal8Bit(service.process.Log()));
    }
    run.ok = ended;
    return run;
}

void PrintLines(const char* title, const RunResult& run)
{
    std::printf("%s: %zu line(s) served by %d tesseld, %.1f s\n", title, run.lines.size(), run.services, run.seconds);
    std::printf("  %-8s %9s %11s %6s %5s %12s  %-9s %s\n", "line", "line use", "after Xoff", "xoffs", "gaps",
                "longest gap", "outcome", "received");
    for (const LineResult& line : run.lines)
        std::printf("  %-8s %8.3f %% %11d %6d %5d %9.2f ms  %-9s %s\n", qPrintable(line.machine),
                    100.0 * line.report.utilisation, line.report.afterXoffMax, line.report.xoffs, line.report.gaps,
                    line.report.longestGapMs, qPrintable(line.outcome), line.exact ? "exact" : "DIFFERS");
    const double perLine = run.seconds > 0 ? run.cpuSeconds / (double(run.lines.size()) * run.seconds) : 0;
    std::printf("  service CPU %.2f s: %.3f %% of a core per line; peak memory %.1f MiB\n", run.cpuSeconds,
                100.0 * perLine, double(run.peakKiB) / 1024.0);
    // The rig's own load: on few cores it can crowd out the service.
    std::printf("  the simulated controls took %.1f %% of a core each\n\n",
                100.0 * run.controlsCpuSeconds / (double(run.lines.size()) * std::max(run.seconds, 1e-3)));
    std::fflush(stdout);
}

bool Goal(const char* what, const QString& measured, bool met)
{
    std::printf("  %-52s %-28s %s\n", what, qPrintable(measured), met ? "PASS" : "FAIL");
    return met;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("tesseld serving many drip-fed controls at 9600 baud at once."));
    parser.addHelpOption();
    const QCommandLineOption linesOption(QStringLiteral("lines"), QStringLiteral("Lines served at once (16)."),
                                         QStringLiteral("N"), QStringLiteral("16"));
    const QCommandLineOption bytesOption(QStringLiteral("bytes"), QStringLiteral("Size of each program (28800)."),
                                         QStringLiteral("N"), QStringLiteral("28800"));
    parser.addOptions({linesOption, bytesOption});
    parser.process(app);
    const int count = std::max(1, parser.value(linesOption).toInt());
    const QByteArray program = bench::SampleProgram(std::max(1, parser.value(bytesOption).toInt()));

    QTemporaryDir dir;
    if (!dir.isValid()) {
        Fail(QStringLiteral("no temporary folder"));
        return 1;
    }
    std::printf("%d baud, %d bits a character; each control works off 90 %% of the line rate, Xoff at 192 and Xon at "
                "64 characters.\nline use: the time the line was busy while the control wanted data.\n\n",
                kBaud, kBitsPerChar);
    const RunResult alone = Run(dir.filePath(QStringLiteral("alone")), 1, program);
    if (alone.lines.empty())
        return 1;
    PrintLines("one line alone", alone);
    const RunResult all = Run(dir.filePath(QStringLiteral("all")), count, program);
    if (all.lines.empty())
        return 1;
    PrintLines("all at once", all);

    const char* why = all.realtime >= count ? ""
                      : std::getenv("BENCH_NO_RT")   ? " (BENCH_NO_RT: the rest at normal priority)"
                                                     : " (not allowed here: the rest at normal priority)";
    std::printf("controls at real-time priority: %d of %d%s\n\n", all.realtime, count, why);

    double lowest = 1;
    int afterXoff = 0;
    bool delivered = all.ok && alone.ok;
    for (const LineResult& line : all.lines) {
        lowest = std::min(lowest, line.report.utilisation);
        afterXoff = std::max(afterXoff, line.report.afterXoffMax);
        delivered = delivered && line.exact && line.outcome == "complete";
    }
    for (const LineResult& line : alone.lines)
        delivered = delivered && line.exact && line.outcome == "complete";
    const double reference = alone.lines.front().report.utilisation;
    const double perLine = all.seconds > 0 ? all.cpuSeconds / (double(count) * all.seconds) : 0;
    const double peakMiB = double(all.peakKiB) / 1024.0;

    std::printf("goals (%d lines at once)\n", count);
    bool met = Goal("every download complete, received byte for byte", delivered ? "yes" : "no", delivered);
    met = Goal("lowest line use >= 99.5 %", QStringLiteral("%1 %").arg(100 * lowest, 0, 'f', 3), lowest >= kLineUse) && met;
    met = Goal("lowest line use the same as alone (within 0.1 point)",
               QStringLiteral("%1 % alone").arg(100 * reference, 0, 'f', 3), lowest >= reference - kSameAsAlone) && met;
    met = Goal("characters after an Xoff <= 10", QString::number(afterXoff), afterXoff <= kAfterXoff) && met;
    met = Goal("service CPU <= 1 % of a core per line", QStringLiteral("%1 %").arg(100 * perLine, 0, 'f', 3),
               perLine <= kCpuPerLine) && met;
    met = Goal(all.services > 1 ? "peak memory <= 128 MiB (the services' sum)" : "peak memory <= 128 MiB",
               QStringLiteral("%1 MiB").arg(peakMiB, 0, 'f', 1), peakMiB <= kPeakMiB) && met;
    return met ? 0 : 1;
}
