// The tesseld program as an operator runs it, asked only through its HTTP API: three simulated
// drip-fed controls on pseudo-terminal lines, one of them held by Xoff or unplugged part-way,
// the program ended by SIGTERM in the middle of its transfers, and requests that must be
// refused (names outside the folders, other sites, no token).

#include "tessel/config/ConfigFile.h"
#include "tessel/config/FolderText.h"
#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tesseld/ServedList.h"
#include "tests/service/BlockingHttp.h"
#include "tests/support/DripFedLine.h"
#include "tests/support/SampleMachine.h"
#include "tests/support/TestLine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessel::test {
namespace {

constexpr int kWaitMs = 60000;

// Machine name -> history outcome.
using Outcomes = std::map<QString, QString>;

// The line can be opened and locked: no one holds the port.
bool LineFree(const QString& device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
}

void WriteProgramFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(test::Program(5));
}

class TesseldProcess : public ::testing::Test {
protected:
    struct Line {
        QString name;
        int index = 0;   // the record in the configuration, as in /api/machines/{index}
        int baud = 0;
        std::unique_ptr<InProcessSim> control;
        QString folder;
        MachineConfig machine;   // as tesseld reads it
    };

    void SetUp() override
    {
        EnsureCoreApp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir("tmp"));
    }

    void TearDown() override
    {
        // The service goes before the controls that answer it.
        Stop();
    }

    // A served machine on the line of a control with `options`; its record follows the last.
    Line& Serve(const QString& name, const sim::SimOptions& options = DripFedControl(38400))
    {
        auto line = std::make_unique<Line>();
        line->name = name;
        line->index = int(lines.size()) + 1;
        line->baud = options.baud;
        line->control = StartMachine(options);
        line->folder = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(line->folder));
        lines.push_back(std::move(line));
        return *lines.back();
    }

    void ServeThree(const sim::SimOptions& options = DripFedControl(38400))
    {
        for (const char* name : {"Mill 1", "Mill 2", "Lathe"})
            Serve(name, options);
    }

    Line& At(const QString& name)
    {
        for (auto& line : lines)
            if (line->name == name)
                return *line;
        ADD_FAILURE() << "no line " << name.toStdString();
        return *lines.front();
    }

    // The configuration, its port map and the service settings for the lines, and the machines
    // as tesseld reads them.
    void WriteConfiguration()
    {
        auto table = std::make_unique<MachineTable>();
        table->machineCount = int(lines.size()) + 1;
        table->machines[0] = DefaultTerminalEntry();
        QMap<int, QString> ports;
        QByteArray settings;
        for (const auto& line : lines) {
            MachineConfig& machine = table->machines[line->index];
            machine = DripFedMachine(line->baud);
            machine.name = line->name.toLatin1();
            machine.port = line->index;
            machine.downloadDir = StoredFolder(line->folder);
            ports.insert(line->index, line->control->DevicePath());
            settings += "[" + line->name.toLatin1() + "]\nserved=true\n";
        }
        ConfigFileState state;
        ASSERT_GT(WriteConfigFile(ConfigPath(), *table, &state), 0);
        ASSERT_FALSE(WriteTestPortMap(dir.path(), ports).isEmpty());
        QFile file(ServicePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
        file.close();
        const ServedList served = ReadServedMachines(ConfigPath(), ServicePath());
        ASSERT_TRUE(served.error.isEmpty()) << served.error.toStdString();
        ASSERT_EQ(served.machines.size(), lines.size());
        for (const ServedEntry& entry : served.machines)
            lines[size_t(entry.index - 1)]->machine = entry.machine;
    }

    // Starts tesseld on the lines (listening on a loopback port of the system's choice unless
    // `more` says otherwise) and reads the port it listens on.
    void StartService(const QStringList& more = {})
    {
        if (starts == 0) {
            ASSERT_NO_FATAL_FAILURE(WriteConfiguration());
        }
        ++starts;
        logPath = dir.filePath(QStringLiteral("tesseld-%1.log").arg(starts));
        process = std::make_unique<QProcess>();
        // The private temporary folder goes where the test can look into it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", TempFolder());
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(logPath);
        QStringList arguments{"--config", ConfigPath(), "--service", ServicePath(), "--history", HistoryPath()};
        if (!more.contains("--listen"))
            arguments << "--listen" << "127.0.0.1:0";
        process->start(TESSELD_PATH, arguments + more);
        ASSERT_TRUE(process->waitForStarted(kWaitMs));
        const QRegularExpression listening("tesseld: listening on http://\\S+:(\\d+)/");
        QRegularExpressionMatch match;
        ASSERT_TRUE(WaitFor([&] {
            match = listening.match(QString::fromLocal8Bit(Log()));
            return match.hasMatch() || process->state() == QProcess::NotRunning;
        })) << Log().toStdString();
        ASSERT_TRUE(match.hasMatch()) << Log().toStdString();
        port = quint16(match.captured(1).toUInt());
    }

    // SIGTERM, and the program's exit code; -1 when it had to be killed or crashed.
    int Stop()
    {
        if (!process || process->state() == QProcess::NotRunning)
            return process && process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        ::kill(pid_t(process->processId()), SIGTERM);
        if (!process->waitForFinished(kWaitMs)) {
            ADD_FAILURE() << "tesseld did not end on SIGTERM\n" << Log().toStdString();
            process->kill();
            process->waitForFinished(kWaitMs);
            return -1;
        }
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    QByteArray Log() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString ConfigPath() const { return dir.filePath("tessel.cfg"); }
    QString ServicePath() const { return dir.filePath("tesseld.conf"); }
    QString TempFolder() const { return dir.filePath("tmp"); }
    QString HistoryPath() const { return dir.filePath("history.sqlite"); }

    HttpAnswer Get(const QString& path, const HttpHeaders& headers = {})
    {
        return AskHttp(port, "GET", path.toUtf8(), headers);
    }

    HttpAnswer Post(const QString& path, const QJsonObject& body, HttpHeaders headers = {})
    {
        const bool typed = std::any_of(headers.begin(), headers.end(),
                                       [](const auto& header) { return header.first.toLower() == "content-type"; });
        if (!typed)
            headers.emplace_back("Content-Type", "application/json");
        return AskHttp(port, "POST", path.toUtf8(), headers, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // Queues `program` on the line's machine; the answer's status.
    int Queue(const Line& line, const QString& program, const HttpHeaders& headers = {})
    {
        return Post(QStringLiteral("/api/machines/%1/queue").arg(line.index), {{"program", program}}, headers).status;
    }

    QJsonObject Machine(const Line& line)
    {
        return Get(QStringLiteral("/api/machines/%1").arg(line.index)).Object();
    }

    static QString State(const QJsonObject& machine) { return machine["state"].toString(); }
    static QString LastOutcome(const QJsonObject& machine) { return machine["last"].toObject()["outcome"].toString(); }
    // Nothing on the machine's line, and its last transfer ended with `outcome`.
    static bool Ended(const QJsonObject& machine, const char* outcome)
    {
        return machine["id"].toInteger() == 0 && LastOutcome(machine) == QLatin1String(outcome);
    }

    // Each machine's newest row's outcome ("running" while it is begun).
    Outcomes LatestOutcomes()
    {
        Outcomes outcomes;
        for (const QJsonObject& row : HistoryRows())
            outcomes.emplace(row["machine"].toString(), row["outcome"].toString());
        return outcomes;
    }

    // The history's rows, newest first, as the API lists them.
    std::vector<QJsonObject> HistoryRows(const QString& filter = QString())
    {
        std::vector<QJsonObject> rows;
        for (const QJsonValue row : Get("/api/history" + filter).Object()["rows"].toArray())
            rows.push_back(row.toObject());
        return rows;
    }

    // Asks again, a little apart, until done() or the bound for a stuck service passes.
    static bool WaitFor(const std::function<bool()>& done)
    {
        return PumpUntil([&] {
            if (done())
                return true;
            QThread::msleep(20);
            return false;
        }, kWaitMs);
    }

    // A program in the line's folder; returns what the machine must receive of it.
    QByteArray Program(const Line& line, const QString& name, int blocks)
    {
        const QString path = QDir(line.folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::Program(blocks));
        file.close();
        const QString prepared = dir.filePath(line.name + "-" + name + ".expected");
        const PreparationResult result = PrepareDownloadFile(line.machine, path, prepared, {}, CodeTable{});
        EXPECT_TRUE(result.ok);
        QFile out(prepared);
        return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    }

    // O1000.nc of `blocks` in every line's folder, queued at once; what each machine must
    // receive of it, by machine.
    std::map<QString, QByteArray> QueueEverywhere(int blocks)
    {
        std::map<QString, QByteArray> expected;
        for (const auto& line : lines)
            expected[line->name] = Program(*line, "O1000.nc", blocks);
        for (const auto& line : lines)
            EXPECT_EQ(Queue(*line, "O1000.nc"), 202) << line->name.toStdString();
        return expected;
    }

    // What the control stored of its download, once it has.
    static QByteArray Received(Line& line)
    {
        EXPECT_TRUE(PumpUntil([&] { return line.control->Sim().Report().downloads >= 1; }, kWaitMs))
            << line.name.toStdString();
        return line.control->Sim().Received();
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<Line>> lines;
    std::unique_ptr<QProcess> process;
    int starts = 0;
    QString logPath;
    quint16 port = 0;
};

// A control that holds its line with Xoff once `after` characters have come, until released.
sim::SimOptions HoldingControl(int64_t after)
{
    sim::SimOptions options = DripFedControl(19200);
    options.holdAfter = after;
    return options;
}

TEST_F(TesseldProcess, ThreeDownloadsQueuedAtOnceArriveByteForByte)
{
    // Each control holds its line part-way, so the transfers are seen going out.
    ServeThree(HoldingControl(1000));
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::map<QString, QByteArray> expected = QueueEverywhere(120);

    std::set<QString> seenSending;
    ASSERT_TRUE(WaitFor([&] {
        for (const QJsonValue value : Get("/api/machines").Object()["machines"].toArray()) {
            const QJsonObject machine = value.toObject();
            const int progress = machine["progress"].toInt();
            if (State(machine) == "sending" && progress > 0 && progress < 100 && machine["program"].toString() == "O1000.nc")
                seenSending.insert(machine["name"].toString());
        }
        return seenSending.size() == 3;
    })) << seenSending.size();
    for (const auto& line : lines)
        line->control->Sim().ReleaseHold();

    for (const auto& line : lines) {
        SCOPED_TRACE(line->name.toStdString());
        QJsonObject machine;
        ASSERT_TRUE(WaitFor([&] { return Ended(machine = Machine(*line), "complete"); }))
            << QJsonDocument(machine).toJson().constData();
        EXPECT_EQ(State(machine), "idle");
        EXPECT_EQ(machine["last"].toObject()["program"].toString(), "O1000.nc");
        EXPECT_EQ(Received(*line), expected.at(line->name));
    }
    const Outcomes complete{{"Mill 1", "complete"}, {"Mill 2", "complete"}, {"Lathe", "complete"}};
    ASSERT_TRUE(WaitFor([&] { return LatestOutcomes() == complete; }));
    const std::vector<QJsonObject> rows = HistoryRows();
    EXPECT_EQ(rows.size(), 3u);
    for (const QJsonObject& row : rows)
        EXPECT_EQ(row["direction"].toString(), "download");
}

TEST_F(TesseldProcess, ALineHeldByXoffDoesNotHoldTheOthers)
{
    Line& held = Serve("Held", HoldingControl(500));
    Serve("Free 1");
    Serve("Free 2");
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::map<QString, QByteArray> expected = QueueEverywhere(120);

    // The other two finish while the held one stands: it cannot end before it is released.
    for (const char* name : {"Free 1", "Free 2"})
        ASSERT_TRUE(WaitFor([&] { return Ended(Machine(At(name)), "complete"); })) << name;
    ASSERT_TRUE(WaitFor([&] { return held.control->Sim().Holding(); }));
    QJsonObject machine;
    ASSERT_TRUE(WaitFor([&] { return State(machine = Machine(held)) == "xoff"; }))
        << QJsonDocument(machine).toJson().constData();
    EXPECT_EQ(machine["program"].toString(), "O1000.nc");
    EXPECT_TRUE(machine["last"].isNull());
    for (const char* name : {"Free 1", "Free 2"})
        EXPECT_EQ(Received(At(name)), expected.at(name)) << name;
    // Its row stands begun until it ends.
    const Outcomes whileHeld{{"Held", "running"}, {"Free 1", "complete"}, {"Free 2", "complete"}};
    ASSERT_TRUE(WaitFor([&] { return LatestOutcomes() == whileHeld; }));

    held.control->Sim().ReleaseHold();
    ASSERT_TRUE(WaitFor([&] { return Ended(machine = Machine(held), "complete"); }))
        << QJsonDocument(machine).toJson().constData();
    EXPECT_EQ(Received(held), expected.at("Held"));
    EXPECT_EQ(held.control->Sim().Report().xoffs, 1);
    const Outcomes ended{{"Held", "complete"}, {"Free 1", "complete"}, {"Free 2", "complete"}};
    ASSERT_TRUE(WaitFor([&] { return LatestOutcomes() == ended; }));
    EXPECT_EQ(HistoryRows().size(), 3u);
}

TEST_F(TesseldProcess, ALineUnpluggedPartWayIsReportedAndTheOthersFinish)
{
    sim::SimOptions dropping = DripFedControl(38400);
    dropping.dropAfter = 2000;
    Line& lost = Serve("Lost", dropping);
    Serve("Mill 1");
    Serve("Mill 2");
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::map<QString, QByteArray> expected = QueueEverywhere(300);

    QJsonObject machine;
    ASSERT_TRUE(WaitFor([&] { return Ended(machine = Machine(lost), "line lost"); }))
        << QJsonDocument(machine).toJson().constData();
    EXPECT_TRUE(State(machine) == "error" || State(machine) == "port missing") << State(machine).toStdString();
    EXPECT_EQ(machine["last"].toObject()["status"].toString(), "Port closed: the line to the machine tool was lost");
    for (const char* name : {"Mill 1", "Mill 2"}) {
        ASSERT_TRUE(WaitFor([&] { return Ended(machine = Machine(At(name)), "complete"); }))
            << name << QJsonDocument(machine).toJson().constData();
        EXPECT_EQ(Received(At(name)), expected.at(name)) << name;
    }
    const Outcomes ended{{"Lost", "line lost"}, {"Mill 1", "complete"}, {"Mill 2", "complete"}};
    ASSERT_TRUE(WaitFor([&] { return LatestOutcomes() == ended; }));
    EXPECT_EQ(HistoryRows().size(), 3u);
    // Filtered as the history window filters.
    const std::vector<QJsonObject> lostRows = HistoryRows("?outcome=line%20lost");
    ASSERT_EQ(lostRows.size(), 1u);
    EXPECT_EQ(lostRows[0]["machine"].toString(), "Lost");
}

TEST_F(TesseldProcess, SigtermMidTransferEndsTheRowsAsResetAndLeavesNothingBehind)
{
    ServeThree(HoldingControl(500));
    ASSERT_NO_FATAL_FAILURE(StartService());
    QueueEverywhere(120);
    for (const auto& line : lines) {
        ASSERT_TRUE(WaitFor([&] { return line->control->Sim().Holding(); })) << line->name.toStdString();
        EXPECT_FALSE(LineFree(line->control->DevicePath())) << line->name.toStdString();
    }
    // The prepared programs lie in the service's private folder while they go out.
    const QDir temp(TempFolder());
    const QStringList folders = temp.entryList({"tessel-*"}, QDir::Dirs);
    ASSERT_EQ(folders.size(), 1) << temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_EQ(QDir(temp.filePath(folders[0])).entryList({"tsl*"}, QDir::Files).size(), 3);

    const Outcomes running{{"Mill 1", "running"}, {"Mill 2", "running"}, {"Lathe", "running"}};
    ASSERT_TRUE(WaitFor([&] { return LatestOutcomes() == running; }));

    EXPECT_EQ(Stop(), 0) << Log().toStdString();
    EXPECT_TRUE(Log().contains("tesseld: ended")) << Log().toStdString();
    EXPECT_EQ(temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    for (const auto& line : lines)
        EXPECT_TRUE(LineFree(line->control->DevicePath())) << line->name.toStdString();
    // Read as the file holds them: a row begun and never ended would read "interrupted" only
    // once the history is opened for writing again.
    HistoryConnection look;
    ASSERT_TRUE(look.Open(HistoryPath(), HistoryConnection::Access::ReadOnly).ok);
    const std::vector<HistoryRow> rows = ReadHistoryRows(look.Database());
    ASSERT_EQ(rows.size(), 3u);
    for (const HistoryRow& row : rows) {
        EXPECT_EQ(row.outcome, "reset") << row.machine.toStdString();
        EXPECT_FALSE(row.endedLocal.isEmpty()) << row.machine.toStdString();
    }
}

TEST_F(TesseldProcess, RequestsOutsideTheRulesAreRefusedAndNothingIsSent)
{
    Line& mill = Serve("Mill 1");
    ASSERT_NO_FATAL_FAILURE(StartService());
    const QByteArray expected = Program(mill, "O1000.nc", 20);
    ASSERT_TRUE(QDir(mill.folder).mkdir("sub"));
    WriteProgramFile(QDir(mill.folder).filePath("sub/O2000.nc"));
    WriteProgramFile(dir.filePath("secret.nc"));
    ASSERT_TRUE(QFile::link(dir.filePath("secret.nc"), QDir(mill.folder).filePath("link.nc")));

    for (const QString& name : {QString(".."), QString("../secret.nc"), QDir(mill.folder).filePath("O1000.nc"),
                                QString("sub/O2000.nc"), QString("link.nc"), QString("O9999.nc")}) {
        const HttpAnswer answer = Post(QStringLiteral("/api/machines/%1/queue").arg(mill.index), {{"program", name}});
        EXPECT_EQ(answer.status, 400) << name.toStdString();
        EXPECT_FALSE(answer.Object()["error"].toString().isEmpty()) << name.toStdString();
    }
    EXPECT_EQ(Get("/api/machines/9").status, 404);
    EXPECT_EQ(Queue(mill, "O1000.nc", {{"Content-Type", "text/plain"}}), 415);
    EXPECT_EQ(Get("/api/machines", {{"Host", "evil.example"}}).status, 403);
    EXPECT_EQ(Queue(mill, "O1000.nc", {{"Host", "evil.example:8640"}}), 403);
    EXPECT_EQ(Queue(mill, "O1000.nc", {{"Origin", "http://evil.example"}}), 403);
    EXPECT_EQ(Get("/api/machines", {{"Origin", "http://evil.example"}}).status, 403);
    EXPECT_TRUE(Machine(mill)["queue"].toArray().isEmpty());

    // Anything let through would go out before this one, which the machine now gets alone.
    EXPECT_EQ(Queue(mill, "O1000.nc", {{"Origin", QStringLiteral("http://127.0.0.1:%1").arg(port).toLatin1()}}), 202);
    ASSERT_TRUE(WaitFor([&] { return Ended(Machine(mill), "complete"); }));
    EXPECT_EQ(Received(mill), expected);
    EXPECT_EQ(mill.control->Sim().Report().downloads, 1);
    std::vector<QJsonObject> rows;
    ASSERT_TRUE(WaitFor([&] { return !(rows = HistoryRows()).empty(); }));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["file"].toString().endsWith("/Mill 1/O1000.nc")) << rows[0]["file"].toString().toStdString();
}

// The status page comes out of the program itself, with the rules that keep it to its own
// scripts; a HEAD has its headers answered without the body.
TEST_F(TesseldProcess, TheStatusPageIsServedFromTheProgram)
{
    Serve("Mill 1");
    ASSERT_NO_FATAL_FAILURE(StartService());
    const HttpAnswer page = Get("/");
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.Header("content-type").startsWith("text/html"));
    EXPECT_TRUE(page.Header("content-security-policy").contains("default-src 'self'"));
    EXPECT_TRUE(page.body.contains("<script")) << page.body.constData();
    const HttpAnswer head = AskHttp(port, "HEAD", "/");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("content-length").toLongLong(), page.body.size());
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(Get("/style.css").status, 200);
    EXPECT_EQ(Get("/no-such-file.js").status, 404);
    EXPECT_EQ(AskHttp(port, "POST", "/", {{"Content-Type", "application/json"}}, "{}").status, 405);
}

TEST_F(TesseldProcess, BeyondThisComputerEveryRequestShowsTheToken)
{
    Line& mill = Serve("Mill 1");
    const QString tokenFile = dir.filePath("token");
    ASSERT_NO_FATAL_FAILURE(StartService({"--listen", "0.0.0.0:0", "--token-file", tokenFile}));
    Program(mill, "O1000.nc", 20);
    struct stat facts {};
    ASSERT_EQ(::stat(QFile::encodeName(tokenFile).constData(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u);
    QFile file(tokenFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray token = file.readAll().trimmed();
    file.close();
    ASSERT_EQ(token.size(), 64);

    const HttpHeaders bearer{{"Authorization", "Bearer " + token}};
    for (const char* path : {"/", "/app.js", "/api/machines"}) {
        EXPECT_EQ(Get(path).status, 401) << path;
        EXPECT_EQ(Get(path, {{"Authorization", "Bearer " + QByteArray(64, '0')}}).status, 401) << path;
    }
    EXPECT_EQ(Queue(mill, "O1000.nc"), 401);
    // A browser's first visit learns how to log in; a script gets JSON.
    const HttpAnswer firstVisit = Get("/");
    EXPECT_TRUE(firstVisit.Header("content-type").startsWith("text/html")) << firstVisit.Header("content-type").constData();
    EXPECT_TRUE(firstVisit.body.contains("?token=")) << firstVisit.body.constData();
    EXPECT_FALSE(firstVisit.body.contains(token));
    EXPECT_TRUE(Get("/api/machines").Object().contains("error"));
    // The token in the address logs in on the page only; elsewhere it is refused, and not logged.
    EXPECT_EQ(Get("/api/machines?token=" + QString::fromLatin1(token)).status, 401);
    const QJsonObject machine = Get("/api/machines/1", bearer).Object();
    EXPECT_TRUE(machine["queue"].toArray().isEmpty());
    EXPECT_EQ(machine["id"].toInteger(), 0);
    EXPECT_EQ(mill.control->Sim().Report().bytesReceived, 0u);
    EXPECT_GE(Log().count("refused"), 8) << Log().toStdString();

    for (const char* path : {"/", "/app.js", "/api/machines"})
        EXPECT_EQ(Get(path, bearer).status, 200) << path;
    EXPECT_EQ(Queue(mill, "O1000.nc", bearer), 202);

    // The status page's way: the token once in the address, a cookie from there on.
    const HttpAnswer login = Get("/?token=" + QString::fromLatin1(token));
    EXPECT_EQ(login.status, 303);
    EXPECT_EQ(login.Header("location"), "/");
    const QByteArray setCookie = login.Header("set-cookie");
    EXPECT_TRUE(setCookie.contains("HttpOnly")) << setCookie.constData();
    EXPECT_TRUE(setCookie.contains("SameSite=Strict")) << setCookie.constData();
    EXPECT_EQ(Get("/api/machines", {{"Cookie", setCookie.split(';').first()}}).status, 200);
    EXPECT_FALSE(Log().contains(token)) << Log().toStdString();

    // A second start shows the same token.
    EXPECT_EQ(Stop(), 0) << Log().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartService({"--listen", "0.0.0.0:0", "--token-file", tokenFile}));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed(), token);
    EXPECT_EQ(Get("/api/machines", bearer).status, 200);
    EXPECT_EQ(Get("/api/machines").status, 401);
    EXPECT_FALSE(Log().contains(token)) << Log().toStdString();
}

} // namespace
} // namespace tessel::test
