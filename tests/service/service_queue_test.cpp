// Every served machine's queue on a thread of its own, over pseudo-terminals against the
// simulated machine: three lines at once, one held by its control's Xoff, one lost part-way,
// programs cancelled while they wait or run, a port that is not there, one that Tessel's window
// holds; and the tesseld program itself ending on SIGTERM.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/FolderText.h"
#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tesseld/ServedMachine.h"
#include "tests/support/DripFedLine.h"
#include "tests/support/LineHolder.h"
#include "tests/support/SampleMachine.h"
#include "tests/support/TestLine.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

namespace tessel::test {
namespace {

constexpr int kWaitMs = 60000;

class ServiceQueue : public ::testing::Test {
protected:
    struct Line {
        std::unique_ptr<InProcessSim> control;
        MachineConfig machine;
        QString folder;
        std::unique_ptr<ServedMachine> served;
    };

    void SetUp() override
    {
        EnsureCoreApp();
        ASSERT_TRUE(dir.isValid());
        history.Open(dir.filePath("history.sqlite"), "interrupted");
    }

    void TearDown() override
    {
        // The lines go before the machines that answer them.
        for (auto& [name, line] : lines)
            line.served.reset();
    }

    // A machine called `name` served on the line of a control with `options`; `device` instead
    // names a line of its own (one that is not there).
    Line& Serve(const QString& name, const sim::SimOptions& options, const QString& device = QString())
    {
        Line& line = lines[name];
        if (device.isEmpty()) {
            line.control = StartMachine(options);
        }
        line.machine = DripFedMachine(options.baud);
        line.machine.name = name.toLatin1();
        line.folder = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(line.folder));
        line.machine.downloadDir = StoredFolder(line.folder);
        QueueSetup setup;
        setup.history = &history;
        setup.deviceOverride = device.isEmpty() ? line.control->DevicePath() : device;
        setup.portRetryMs = 100;
        line.served = std::make_unique<ServedMachine>(line.machine, 1, setup, ServedCallbacks{
            [this](const QString& text) { QMutexLocker lock(&mutex); log << text; },
            [this](const QueueEnd& end) { QMutexLocker lock(&mutex); ends.push_back(end); }});
        line.served->Start();
        return line;
    }

    // A program in the line's folder; returns what the machine must receive of it.
    QByteArray Program(Line& line, const QString& name, int blocks)
    {
        const QString path = QDir(line.folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::Program(blocks));
        file.close();
        const QString prepared = dir.filePath(name + ".expected");
        const PreparationResult result = PrepareDownloadFile(line.machine, path, prepared, {}, CodeTable{});
        EXPECT_TRUE(result.ok);
        QFile out(prepared);
        return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    }

    quint64 Queue(Line& line, const QString& name)
    {
        const ServedMachine::Queued queued = line.served->Queue(name);
        EXPECT_NE(queued.id, 0u) << queued.refusal.toStdString();
        return queued.id;
    }

    std::vector<QueueEnd> Ends()
    {
        QMutexLocker lock(&mutex);
        return ends;
    }

    QStringList Log()
    {
        QMutexLocker lock(&mutex);
        return log;
    }

    bool WaitForEnds(size_t count)
    {
        return PumpUntil([&] { return Ends().size() >= count; }, kWaitMs);
    }

    static const QueueEnd* EndOf(const std::vector<QueueEnd>& ends, const QString& machine, const QString& name)
    {
        for (const QueueEnd& end : ends)
            if (end.machine == machine && end.name == name)
                return &end;
        return nullptr;
    }

    // The position of the machine's end in the order the transfers ended.
    static int EndPosition(const std::vector<QueueEnd>& ends, const QString& machine)
    {
        for (size_t i = 0; i < ends.size(); ++i)
            if (ends[i].machine == machine)
                return int(i);
        return -1;
    }

    std::vector<HistoryRow> Rows()
    {
        EXPECT_TRUE(history.Flush(kWaitMs));
        HistoryConnection look;
        EXPECT_TRUE(look.Open(dir.filePath("history.sqlite")).ok);
        return ReadHistoryRows(look.Database());
    }

    QTemporaryDir dir;
    TransferHistory history;
    std::map<QString, Line> lines;
    QMutex mutex;
    QStringList log;
    std::vector<QueueEnd> ends;
};

TEST_F(ServiceQueue, ThreeDownloadsQueuedAtOnceArriveByteForByte)
{
    const QStringList names{"Mill 1", "Mill 2", "Lathe"};
    std::map<QString, QByteArray> expected;
    for (const QString& name : names) {
        Line& line = Serve(name, DripFedControl(38400));
        expected[name] = Program(line, "O1000.nc", 120);
    }
    // A second program for one machine waits for the first and goes next.
    const QByteArray second = Program(lines["Lathe"], "O2000.nc", 30);
    for (const QString& name : names)
        Queue(lines[name], "O1000.nc");
    Queue(lines["Lathe"], "O2000.nc");

    ASSERT_TRUE(WaitForEnds(3));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        Line& line = lines[name];
        const std::vector<QueueEnd> ended = Ends();
        const QueueEnd* end = EndOf(ended, name, "O1000.nc");
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->outcome, TransferOutcome::Complete) << end->status.toStdString();
        EXPECT_EQ(end->status, "Machine tool indicates completion");
        if (name != "Lathe") {
            ASSERT_TRUE(PumpUntil([&] { return line.control->Sim().Report().downloads == 1; }));
            EXPECT_EQ(line.control->Sim().Received(), expected[name]);
        }
    }
    ASSERT_TRUE(WaitForEnds(4));
    const std::vector<QueueEnd> all = Ends();
    const QueueEnd* last = EndOf(all, "Lathe", "O2000.nc");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->outcome, TransferOutcome::Complete) << last->status.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return lines["Lathe"].control->Sim().Report().downloads == 2; }));
    EXPECT_EQ(lines["Lathe"].control->Sim().Received(), second);

    const std::vector<HistoryRow> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    for (const HistoryRow& row : rows) {
        EXPECT_EQ(row.outcome, "complete") << row.machine.toStdString();
        EXPECT_TRUE(names.contains(row.machine));
        EXPECT_EQ(row.direction, "download");
        EXPECT_EQ(row.startedBy, "service");
    }
}

// One control holds its line with Xoff for seconds: the other two finish first, each as busy
// as a line served alone.
TEST_F(ServiceQueue, ALineHeldByXoffDoesNotHoldTheOthers)
{
    double usual = 0;
    {
        Line& alone = Serve("Alone", DripFedControl(19200));
        const QByteArray program = Program(alone, "O1000.nc", 60);
        Queue(alone, "O1000.nc");
        ASSERT_TRUE(WaitForEnds(1));
        alone.served.reset();
        alone.control->Finish();
        EXPECT_EQ(alone.control->Sim().Received(), program);
        usual = alone.control->Sim().Report().utilisation;
        QMutexLocker lock(&mutex);
        ends.clear();
    }

    // The held control works its buffer off at 16 characters a second: from its Xoff at 128 to
    // its Xon at 64 the line stands still for four seconds.
    sim::SimOptions held = DripFedControl(9600);
    held.highWater = 128;
    held.lowWater = 64;
    held.drainCps = 16;
    std::map<QString, QByteArray> expected;
    expected["Held"] = Program(Serve("Held", held), "O1000.nc", 7);
    expected["Free 1"] = Program(Serve("Free 1", DripFedControl(19200)), "O1000.nc", 60);
    expected["Free 2"] = Program(Serve("Free 2", DripFedControl(19200)), "O1000.nc", 60);
    for (const char* name : {"Held", "Free 1", "Free 2"})
        Queue(lines[name], "O1000.nc");
    ASSERT_TRUE(WaitForEnds(3));

    const std::vector<QueueEnd> ended = Ends();
    for (const QueueEnd& end : ended) {
        EXPECT_EQ(end.outcome, TransferOutcome::Complete) << end.machine.toStdString() << ": " << end.status.toStdString();
        lines[end.machine].control->Finish();
        EXPECT_EQ(lines[end.machine].control->Sim().Received(), expected[end.machine]) << end.machine.toStdString();
    }
    EXPECT_GE(lines["Held"].control->Sim().Report().xoffs, 1);
    EXPECT_EQ(EndPosition(ended, "Held"), 2);
    for (const char* name : {"Free 1", "Free 2"}) {
        const sim::SimReport report = lines[name].control->Sim().Report();
        EXPECT_EQ(report.xoffs, 0) << name;
        // A busy computer may pace a line a little worse from one run to the next; a line that
        // waited out the held one would fall to a fraction of it.
        EXPECT_GE(report.utilisation, 0.6 * usual) << name << ": alone " << usual << ", beside " << report.utilisation;
    }
}

TEST_F(ServiceQueue, ALineLostPartWayIsReportedAndTheOthersFinish)
{
    sim::SimOptions dropping = DripFedControl(38400);
    dropping.dropAfter = 2000;
    std::map<QString, QByteArray> expected;
    Program(Serve("Lost", dropping), "O1000.nc", 300);
    expected["Mill 1"] = Program(Serve("Mill 1", DripFedControl(38400)), "O1000.nc", 300);
    expected["Mill 2"] = Program(Serve("Mill 2", DripFedControl(38400)), "O1000.nc", 300);
    for (const char* name : {"Lost", "Mill 1", "Mill 2"})
        Queue(lines[name], "O1000.nc");
    ASSERT_TRUE(WaitForEnds(3));

    const std::vector<QueueEnd> ended = Ends();
    const QueueEnd* lost = EndOf(ended, "Lost", "O1000.nc");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->outcome, TransferOutcome::LineLost);
    EXPECT_EQ(lost->status, "Port closed: the line to the machine tool was lost");
    for (const char* name : {"Mill 1", "Mill 2"}) {
        const QueueEnd* end = EndOf(ended, name, "O1000.nc");
        ASSERT_NE(end, nullptr) << name;
        EXPECT_EQ(end->outcome, TransferOutcome::Complete) << name << ": " << end->status.toStdString();
        ASSERT_TRUE(PumpUntil([&] { return lines[name].control->Sim().Report().downloads == 1; }));
        EXPECT_EQ(lines[name].control->Sim().Received(), expected[name]) << name;
    }
    std::map<QString, QString> outcomes;
    for (const HistoryRow& row : Rows())
        outcomes[row.machine] = row.outcome;
    EXPECT_EQ(outcomes, (std::map<QString, QString>{{"Lost", "line lost"}, {"Mill 1", "complete"}, {"Mill 2", "complete"}}));
    // The lost line is tried again, and said to be missing while it is.
    EXPECT_TRUE(PumpUntil([&] { return !Log().filter(QRegularExpression("^Lost: port missing: ")).isEmpty(); }, kWaitMs))
        << Log().join("\n").toStdString();
}

// Cancel ends a running program as Reset does, and one still waiting before it goes; the
// program queued behind them then goes out.
TEST_F(ServiceQueue, CancelEndsARunningOrAWaitingProgramAsReset)
{
    sim::SimOptions held = DripFedControl(9600);
    held.highWater = 128;
    held.lowWater = 64;
    held.drainCps = 1;   // the first program never gets through
    Line& line = Serve("Mill", held);
    Program(line, "O1000.nc", 50);
    Program(line, "O2000.nc", 5);
    Program(line, "O3000.nc", 5);
    const quint64 running = Queue(line, "O1000.nc");
    const quint64 waiting = Queue(line, "O2000.nc");
    Queue(line, "O3000.nc");
    ASSERT_TRUE(PumpUntil([&] { return line.control->Sim().Report().xoffs >= 1; }, kWaitMs));

    line.served->Cancel(waiting);
    line.served->Cancel(running);
    ASSERT_TRUE(WaitForEnds(2));
    std::vector<QueueEnd> ended = Ends();
    EXPECT_EQ(ended[0].name, "O2000.nc");
    EXPECT_EQ(ended[0].outcome, TransferOutcome::Reset);
    EXPECT_EQ(ended[1].name, "O1000.nc");
    EXPECT_EQ(ended[1].outcome, TransferOutcome::Reset);
    EXPECT_EQ(ended[1].status, "Reset");

    const std::vector<HistoryRow> rows = Rows();
    ASSERT_FALSE(rows.empty());
    const auto first = std::find_if(rows.begin(), rows.end(), [](const HistoryRow& r) { return r.filePath.endsWith("O1000.nc"); });
    ASSERT_NE(first, rows.end());
    EXPECT_EQ(first->outcome, "reset");
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const HistoryRow& r) { return r.filePath.endsWith("O2000.nc"); }), 0);
}

// A program that cannot be prepared ends as failed, with the reason in the log, and the one
// queued behind it goes out.
TEST_F(ServiceQueue, AProgramThatCannotBePreparedFailsAndTheNextGoes)
{
    Line& line = Serve("Mill", DripFedControl(38400));
    QFile unicode(QDir(line.folder).filePath("O1000.nc"));
    ASSERT_TRUE(unicode.open(QIODevice::WriteOnly));
    // "%", LF, "M30", LF in UTF-16 behind its byte-order mark: 14 bytes.
    unicode.write(QByteArray("\xFF\xFE%\0\n\0M\0003\0000\0\n\0", 14));
    unicode.close();
    const QByteArray expected = Program(line, "O2000.nc", 20);
    Queue(line, "O1000.nc");
    Queue(line, "O2000.nc");

    ASSERT_TRUE(WaitForEnds(2));
    const std::vector<QueueEnd> ended = Ends();
    EXPECT_EQ(ended[0].name, "O1000.nc");
    EXPECT_EQ(ended[0].outcome, TransferOutcome::Failed);
    EXPECT_EQ(ended[1].name, "O2000.nc");
    EXPECT_EQ(ended[1].outcome, TransferOutcome::Complete) << ended[1].status.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return line.control->Sim().Report().downloads == 1; }));
    EXPECT_EQ(line.control->Sim().Received(), expected);
    EXPECT_EQ(Log().filter(QRegularExpression("^Mill: .*UTF-16")).size(), 1) << Log().join("\n").toStdString();
}

// A port that is not there is said once and tried again; the program queued for it waits, and
// the other line goes on. Stopping the service ends the waiting program.
TEST_F(ServiceQueue, AMissingPortHoldsOnlyItsOwnQueue)
{
    Line& missing = Serve("Missing", DripFedControl(38400), dir.filePath("no-such-line"));
    Line& present = Serve("Present", DripFedControl(38400));
    Program(missing, "O1000.nc", 5);
    const QByteArray expected = Program(present, "O1000.nc", 50);
    Queue(missing, "O1000.nc");
    Queue(present, "O1000.nc");

    ASSERT_TRUE(WaitForEnds(1));
    EXPECT_EQ(Ends()[0].machine, "Present");
    EXPECT_EQ(Ends()[0].outcome, TransferOutcome::Complete);
    ASSERT_TRUE(PumpUntil([&] { return present.control->Sim().Report().downloads == 1; }));
    EXPECT_EQ(present.control->Sim().Received(), expected);
    EXPECT_EQ(Log().filter(QRegularExpression("^Missing: port missing: ")).size(), 1) << Log().join("\n").toStdString();

    missing.served->Stop();
    ASSERT_TRUE(WaitForEnds(2));
    EXPECT_EQ(Ends()[1].machine, "Missing");
    EXPECT_EQ(Ends()[1].outcome, TransferOutcome::Reset);
}

// A line Tessel's window holds: the log names the window by its process, so whoever reads it
// knows whom to ask; any other holder is said as the window's status line says it. Once the
// window lets go, the service takes the line.
TEST_F(ServiceQueue, ALineTheWindowHoldsNamesTheWindowInTheLog)
{
    PtyLine windowsLine, othersLine;
    ASSERT_TRUE(windowsLine.Ok() && othersLine.Ok()) << windowsLine.Error().toStdString() << othersLine.Error().toStdString();
    auto window = std::make_unique<LineHolder>(windowsLine.SlavePath(), "tessel");
    LineHolder other(othersLine.SlavePath(), "minicom");
    ASSERT_TRUE(window->Ok()) << window->Error().toStdString();
    ASSERT_TRUE(other.Ok()) << other.Error().toStdString();
    Serve("Mill 1", DripFedControl(38400), windowsLine.SlavePath());
    Serve("Mill 2", DripFedControl(38400), othersLine.SlavePath());
    const QString held = QStringLiteral("Mill 1: port missing: held by Tessel's window (process %1); tried again every few seconds")
                             .arg(window->Pid());
    const QString inUse = "Mill 2: port missing: Port is in use by another application: COM 1 (" + othersLine.SlavePath() + ")";
    ASSERT_TRUE(PumpUntil([&] { return Log().contains(held) && Log().contains(inUse); }, kWaitMs))
        << Log().join("\n").toStdString();

    window.reset();
    EXPECT_TRUE(PumpUntil([&] { return !Log().filter(QRegularExpression("^Mill 1: port open")).isEmpty(); }, kWaitMs))
        << Log().join("\n").toStdString();
    EXPECT_EQ(Log().filter(QRegularExpression("^Mill 1: port missing")).size(), 1) << Log().join("\n").toStdString();
}

TEST_F(ServiceQueue, ANameOutsideTheFolderIsRefused)
{
    Line& line = Serve("Mill", DripFedControl(38400));
    QFile outside(dir.filePath("secret.nc"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    for (const char* name : {"../secret.nc", "", "/etc/passwd"}) {
        const ServedMachine::Queued queued = line.served->Queue(name);
        EXPECT_EQ(queued.id, 0u) << name;
        EXPECT_FALSE(queued.refusal.isEmpty()) << name;
    }
    EXPECT_EQ(Log().filter(QRegularExpression("^Mill: refused: ")).size(), 3);
}

// The program as an operator starts it: the served machine's port taken, and on SIGTERM the
// line released and the program ended with 0.
TEST(Tesseld, ServesTheMarkedMachinesAndEndsOnSigterm)
{
    EnsureCoreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto control = StartMachine(DripFedControl(38400));
    auto table = std::make_unique<MachineTable>();
    table->machineCount = 3;
    table->machines[0] = DefaultTerminalEntry();
    table->machines[1] = DripFedMachine(38400);
    table->machines[1].name = "Mill 1";
    table->machines[2] = DripFedMachine(38400);
    table->machines[2].name = "Lathe";
    table->machines[2].port = 2;
    const QString config = dir.filePath("tessel.cfg");
    ConfigFileState state;
    ASSERT_GT(WriteConfigFile(config, *table, &state), 0);
    WriteTestPortMap(dir.path(), {{1, control->DevicePath()}, {2, dir.filePath("no-such-line")}});
    const QString service = dir.filePath("tesseld.conf");
    QFile settings(service);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Mill 1]\nserved=true\n[Lathe]\nserved=false\n");
    settings.close();

    QProcess tesseld;
    const QString historyFile = dir.filePath("history.sqlite");
    tesseld.start(TESSELD_PATH, {"--config", config, "--service", service, "--history", historyFile,
                             "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(tesseld.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(PumpUntil([&] {
        output += tesseld.readAllStandardError();
        return output.contains("Mill 1: port open");
    }, kWaitMs)) << output.toStdString();
    ::kill(pid_t(tesseld.processId()), SIGTERM);
    ASSERT_TRUE(tesseld.waitForFinished(kWaitMs));
    output += tesseld.readAllStandardError();
    EXPECT_EQ(tesseld.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tesseld.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("Mill 1: port released")) << output.toStdString();
    EXPECT_FALSE(output.contains("Lathe")) << output.toStdString();
    EXPECT_TRUE(QFile::exists(historyFile));
}

} // namespace
} // namespace tessel::test
