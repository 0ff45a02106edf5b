// Transfers started at the control, against the real tesseld and simulated machines on
// pseudo-terminal lines: a program punched while the line is idle is kept under its number,
// again beside a backup and compared with what last went to the machine; a request is answered
// after the request delay, a refused one sends nothing; one line's request holds no other line.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/FolderText.h"
#include "tessel/history/FileDigest.h"
#include "tessel/history/HistoryConnection.h"
#include "tessel/history/HistoryQuery.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tessel/transfer/UploadSave.h"
#include "tesseld/ProgramList.h"
#include "tesseld/RequestAnswer.h"
#include "tests/service/BlockingHttp.h"
#include "tests/support/DripFedLine.h"
#include "tests/support/SampleMachine.h"
#include "tests/support/TestLine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace tessel::test {
namespace {

constexpr int kWaitMs = 60000;
// The quiet that ends a received program: long enough for a loaded computer's pauses.
constexpr int kEndOfFileMs = 1500;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

class ControlStart : public ::testing::Test {
protected:
    struct Line {
        int index = 0;
        std::unique_ptr<InProcessSim> control;
        MachineConfig machine;
        QString folder;
        QByteArray settings;   // its tesseld.conf section, after served=true
    };

    void SetUp() override
    {
        EnsureCoreApp();
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override
    {
        if (tesseld.state() != QProcess::NotRunning) {
            ::kill(pid_t(tesseld.processId()), SIGTERM);
            tesseld.waitForFinished(kWaitMs);
        }
        if (HasFailure())
            std::fprintf(stderr, "tesseld said:\n%s\n", (log + tesseld.readAllStandardError()).constData());
    }

    // A served machine called `name` on a control that punches on a key, its programs in one
    // folder for both directions, with `settings` in its tesseld.conf section.
    Line& Machine(const QString& name, const QByteArray& settings, sim::SimOptions options = DripFedControl(38400))
    {
        Line& line = lines[name];
        line.index = int(lines.size());
        options.punchOnKey = true;
        line.control = StartMachine(options);
        line.machine = DripFedMachine(options.baud);
        line.machine.name = name.toLatin1();
        line.machine.port = int16_t(line.index);
        line.machine.triggers[UploadEnd] = "%";
        line.folder = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(line.folder));
        line.machine.downloadDir = StoredFolder(line.folder);
        line.machine.uploadDir = StoredFolder(line.folder);
        line.settings = "end_of_file_ms=" + QByteArray::number(kEndOfFileMs) + "\n" + settings;
        return line;
    }

    void StartService()
    {
        auto table = std::make_unique<MachineTable>();
        table->machines[0] = DefaultTerminalEntry();
        table->machineCount = int(lines.size()) + 1;
        QMap<int, QString> ports;
        QByteArray conf;
        for (const auto& [name, line] : lines) {
            table->machines[line.index] = line.machine;
            ports.insert(line.index, line.control->DevicePath());
            conf += "[" + name.toLatin1() + "]\nserved=true\n" + line.settings;
        }
        const QString config = dir.filePath("tessel.cfg");
        ConfigFileState state;
        ASSERT_GT(WriteConfigFile(config, *table, &state), 0);
        WriteTestPortMap(dir.path(), ports);
        const QString service = dir.filePath("tesseld.conf");
        WriteAll(service, conf);
        tesseld.start(TESSELD_PATH, {"--config", config, "--service", service, "--history", HistoryPath(),
                                     "--listen", "127.0.0.1:0"});
        ASSERT_TRUE(tesseld.waitForStarted());
        static const QRegularExpression listening("listening on http://127\\.0\\.0\\.1:(\\d+)/");
        ASSERT_TRUE(WaitForLog([&] { return listening.match(QString::fromLocal8Bit(log)).hasMatch(); })) << log.toStdString();
        port = quint16(listening.match(QString::fromLocal8Bit(log)).captured(1).toUInt());
        for (const auto& [name, line] : lines)
            ASSERT_TRUE(WaitForLog([&, n = name] { return log.contains(n.toLatin1() + ": port open"); })) << log.toStdString();
    }

    QString HistoryPath() const { return dir.filePath("history.sqlite"); }

    bool WaitForLog(const std::function<bool()>& done)
    {
        return PumpUntil([&] {
            log += tesseld.readAllStandardError();
            return done();
        }, kWaitMs);
    }

    bool WaitForLogLine(const QString& pattern)
    {
        const QRegularExpression line(pattern, QRegularExpression::MultilineOption);
        return WaitForLog([&] { return line.match(QString::fromLocal8Bit(log)).hasMatch(); });
    }

    // One request over HTTP: the status and the JSON answer.
    std::pair<int, QJsonObject> Http(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        const bool post = method == "POST";
        const HttpAnswer answer = AskHttp(port, method, path.toLatin1(),
                                          post ? HttpHeaders{{"Content-Type", "application/json"}} : HttpHeaders{},
                                          post ? QJsonDocument(body).toJson(QJsonDocument::Compact) : QByteArray());
        return {answer.status, answer.Object()};
    }

    QJsonObject MachineJson(const Line& line)
    {
        return Http("GET", QStringLiteral("/api/machines/%1").arg(line.index)).second;
    }

    quint64 Queue(const Line& line, const QString& program)
    {
        const auto [status, answer] = Http("POST", QStringLiteral("/api/machines/%1/queue").arg(line.index),
                                           QJsonObject{{"program", program}});
        EXPECT_EQ(status, 202) << QJsonDocument(answer).toJson().toStdString();
        return quint64(answer.value("id").toInteger());
    }

    std::vector<HistoryRow> Rows()
    {
        HistoryConnection look;
        if (!look.Open(HistoryPath(), HistoryConnection::Access::ReadOnly).ok)
            return {};
        return ReadHistoryRows(look.Database());
    }

    // Waits for a row that `match` accepts and that has ended.
    // An upload's row once the service has said where it kept the program: the row ends first,
    // and the place and its words follow.
    static bool PlacedUpload(const HistoryRow& row)
    {
        return row.direction == "upload" && row.statusText.startsWith("Saved as");
    }

    std::optional<HistoryRow> WaitForRow(const std::function<bool(const HistoryRow&)>& match)
    {
        std::optional<HistoryRow> found;
        PumpUntil([&] {
            for (const HistoryRow& row : Rows())
                if (row.outcome != "running" && match(row)) {
                    found = row;
                    return true;
                }
            return false;
        }, kWaitMs);
        return found;
    }

    // What an upload of `punched` from the line's machine is saved as.
    QByteArray SavedAsUpload(const Line& line, const QByteArray& punched)
    {
        const QString raw = dir.filePath("raw.tmp");
        const QString saved = dir.filePath("saved.tmp");
        WriteAll(raw, punched);
        const UploadSaveResult result = SaveUploadFile(line.machine, raw, saved, CodeTable{}, ReceivedEnd::EndMarker);
        EXPECT_TRUE(result.ok) << result.detail.toStdString();
        return ReadAll(saved);
    }

    // What the line's machine receives of a program of its folder.
    QByteArray Prepared(const Line& line, const QString& name)
    {
        const QString prepared = dir.filePath(name + ".expected");
        const PreparationResult result =
            PrepareDownloadFile(line.machine, QDir(line.folder).filePath(name), prepared, {}, CodeTable{});
        EXPECT_TRUE(result.ok);
        return ReadAll(prepared);
    }

    // The operator punches `program`; returns once the service has said what became of it.
    bool Punch(Line& line, const QByteArray& program)
    {
        const int before = int(log.count(line.machine.name + ": from the control: "));
        line.control->Sim().Punch(program);
        return WaitForLog([&] { return int(log.count(line.machine.name + ": from the control: ")) > before; });
    }

    QTemporaryDir dir;
    std::map<QString, Line> lines;
    QProcess tesseld;
    QByteArray log;
    quint16 port = 0;
};

const QByteArray kShaft = "%\nO1001 (SHAFT)\nN10 G00 X0 Z2\nN20 G01 Z-10 F200\nM30\n%\n";
const QByteArray kShaftSlower = "%\nO1001 (SHAFT)\nN10 G00 X0 Z2\nN20 G01 Z-10 F150\nM30\n%\n";

TEST_F(ControlStart, AProgramPunchedWhileIdleIsKeptUnderItsNumberAsAnUploadSavesIt)
{
    Line& mill = Machine("Mill 1", "auto_receive=true\n");
    StartService();

    ASSERT_TRUE(Punch(mill, kShaft)) << log.toStdString();

    const QString kept = QDir(mill.folder).filePath("O1001.nc");
    EXPECT_EQ(ReadAll(kept), SavedAsUpload(mill, kShaft));
    EXPECT_EQ(QDir(mill.folder).entryList(QDir::Files | QDir::Hidden), QStringList{"O1001.nc"});
    const std::optional<HistoryRow> row = WaitForRow(PlacedUpload);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->outcome, "saved");
    EXPECT_EQ(row->startedBy, "control");
    EXPECT_EQ(QFileInfo(row->filePath).canonicalFilePath(), QFileInfo(kept).canonicalFilePath());
    EXPECT_EQ(row->sha256, DigestFile(kept)->sha256);
    EXPECT_TRUE(row->backupPath.isEmpty());
    EXPECT_FALSE(row->differsFromDownload);
    EXPECT_TRUE(row->statusText.contains("Saved as O1001.nc")) << row->statusText.toStdString();

    // The API shows it among what the control started.
    const QJsonArray control = MachineJson(mill).value("control").toArray();
    ASSERT_EQ(control.size(), 1) << QJsonDocument(control).toJson().toStdString();
    const QJsonObject received = control[0].toObject();
    EXPECT_EQ(received.value("kind"), "received");
    EXPECT_EQ(received.value("program"), "O1001.nc");
    EXPECT_EQ(received.value("outcome"), "saved");
    EXPECT_TRUE(received.value("backup").isNull());
    EXPECT_TRUE(received.value("differs").isNull());
}

// What went to the machine comes back: the same, then with one feed changed. Each time the
// file before is kept as a backup, and the row says whether it differs from the download.
TEST_F(ControlStart, PunchedAgainTheOldFileIsKeptAsABackupAndTheRowSaysItDiffers)
{
    Line& mill = Machine("Mill 1", "auto_receive=true\nbackups=3\n");
    StartService();
    const QString kept = QDir(mill.folder).filePath("O1001.nc");
    const QByteArray original = SavedAsUpload(mill, kShaft);
    WriteAll(kept, original);
    Queue(mill, "O1001.nc");
    ASSERT_TRUE(WaitForRow([](const HistoryRow& r) { return r.direction == "download"; }));

    ASSERT_TRUE(Punch(mill, kShaft)) << log.toStdString();
    const std::optional<HistoryRow> same = WaitForRow(PlacedUpload);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->differsFromDownload, false);
    EXPECT_TRUE(same->statusText.contains("same as the last download")) << same->statusText.toStdString();

    ASSERT_TRUE(Punch(mill, kShaftSlower)) << log.toStdString();
    const std::optional<HistoryRow> changed = WaitForRow([&](const HistoryRow& r) { return PlacedUpload(r) && r.id != same->id; });
    ASSERT_TRUE(changed);
    EXPECT_EQ(ReadAll(kept), SavedAsUpload(mill, kShaftSlower));
    EXPECT_EQ(ReadAll(kept + ".1"), original);   // what the machine had sent back the first time
    EXPECT_EQ(ReadAll(kept + ".2"), original);   // the program as it went out
    EXPECT_EQ(changed->differsFromDownload, true);
    EXPECT_EQ(QFileInfo(changed->backupPath).fileName(), "O1001.nc.1");
    EXPECT_TRUE(changed->statusText.contains("differs from the last download")) << changed->statusText.toStdString();
    EXPECT_TRUE(changed->statusText.contains("O1001.nc.1")) << changed->statusText.toStdString();

    const QJsonArray control = MachineJson(mill).value("control").toArray();
    ASSERT_EQ(control.size(), 2);
    EXPECT_EQ(control[0].toObject().value("differs"), false);
    EXPECT_EQ(control[1].toObject().value("differs"), true);
    EXPECT_EQ(control[1].toObject().value("backup"), "O1001.nc.1");
    const QJsonArray rows = Http("GET", "/api/history?direction=upload").second.value("rows").toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value("differs"), true);   // newest first
    EXPECT_EQ(rows[0].toObject().value("started_by"), "control");
    EXPECT_EQ(QFileInfo(rows[0].toObject().value("backup").toString()).fileName(), "O1001.nc.1");
}

TEST_F(ControlStart, ARequestBringsTheProgramBackAfterTheRequestDelay)
{
    constexpr int kDelayMs = 2000;
    Line& mill = Machine("Mill 1", "remote_request=true\nrequest_delay_ms=" + QByteArray::number(kDelayMs) + "\n");
    WriteAll(QDir(mill.folder).filePath("O1001.nc"), Program(40));
    StartService();

    ASSERT_TRUE(Punch(mill, "%\nO9999\n(PRG=1001)\nM30\n%\n")) << log.toStdString();

    ASSERT_TRUE(PumpUntil([&] { return mill.control->Sim().Report().downloads == 1; }, kWaitMs)) << log.toStdString();
    EXPECT_EQ(mill.control->Sim().Received(), Prepared(mill, "O1001.nc"));
    const std::optional<HistoryRow> request = WaitForRow([](const HistoryRow& r) { return r.direction == "upload"; });
    const std::optional<HistoryRow> answer = WaitForRow([](const HistoryRow& r) { return r.direction == "download"; });
    ASSERT_TRUE(request && answer);
    EXPECT_EQ(request->outcome, "not saved");   // read as a request, not kept as a program
    EXPECT_TRUE(request->statusText.contains("1001 sends O1001.nc")) << request->statusText.toStdString();
    EXPECT_EQ(answer->outcome, "complete");
    EXPECT_EQ(answer->startedBy, "control");
    EXPECT_EQ(QFileInfo(answer->filePath).fileName(), "O1001.nc");
    EXPECT_GE(answer->startedUtc.toMSecsSinceEpoch() - request->endedUtc.toMSecsSinceEpoch(), kDelayMs);
    // The request program itself is not kept.
    EXPECT_EQ(QDir(mill.folder).entryList(QDir::Files | QDir::Hidden), QStringList{"O1001.nc"});

    QJsonObject asked;
    ASSERT_TRUE(PumpUntil([&] {
        const QJsonArray control = MachineJson(mill).value("control").toArray();
        asked = control.isEmpty() ? QJsonObject() : control.last().toObject();
        return asked.value("outcome") == "complete";
    }, kWaitMs)) << QJsonDocument(asked).toJson().toStdString();
    EXPECT_EQ(asked.value("kind"), "request");
    EXPECT_EQ(asked.value("program"), "1001");
    EXPECT_EQ(asked.value("file"), "O1001.nc");
    EXPECT_GT(asked.value("id").toInteger(), 0);
}

TEST_F(ControlStart, ARequestForAPathOrAnUnknownNumberSendsNothingAndIsRefused)
{
    Line& mill = Machine("Mill 1", "remote_request=true\nrequest_delay_ms=0\n");
    WriteAll(QDir(mill.folder).filePath("O1001.nc"), Program(5));
    WriteAll(dir.filePath("secret.nc"), Program(5));
    StartService();

    ASSERT_TRUE(Punch(mill, "%\nO9999\n(PRG=../etc/passwd)\n(PRG=../secret.nc)\n(REQ 4711)\nM30\n%\n")) << log.toStdString();

    std::vector<HistoryRow> refused;
    ASSERT_TRUE(PumpUntil([&] {
        refused.clear();
        for (const HistoryRow& row : Rows())
            if (row.direction == "download" && row.outcome == "failed")
                refused.push_back(row);
        return refused.size() == 3;
    }, kWaitMs));
    std::map<QString, QString> why;
    for (const HistoryRow& row : refused) {
        why[row.filePath] = row.statusText;
        EXPECT_EQ(row.startedBy, "control");
    }
    EXPECT_EQ(why, (std::map<QString, QString>{{"../etc/passwd", "Request refused: a name that is a path"},
                                               {"../secret.nc", "Request refused: a name that is a path"},
                                               {"4711", "Request refused: no program matches"}}));
    EXPECT_FALSE(log.contains("Mill 1: queued")) << log.toStdString();
    EXPECT_EQ(mill.control->Sim().Report().downloads, 0);
    EXPECT_EQ(mill.control->Sim().Report().dataBytes, 0u);
    const QJsonObject machine = MachineJson(mill);
    EXPECT_EQ(machine.value("state").toString(), "idle") << QJsonDocument(machine).toJson().toStdString();
    EXPECT_TRUE(machine.value("queue").toArray().isEmpty());
    const QJsonArray control = machine.value("control").toArray();
    ASSERT_EQ(control.size(), 3);
    for (const QJsonValue& entry : control) {
        EXPECT_EQ(entry.toObject().value("outcome"), "refused");
        EXPECT_TRUE(entry.toObject().value("file").isNull());
    }
    EXPECT_EQ(control[2].toObject().value("detail"), "no program matches");
}

// DIRLIST lists the folder, a refusal is answered when the machine says so, and several
// requests go out one after another in the order asked.
TEST_F(ControlStart, SeveralRequestsAreAnsweredInTurnAListAndARefusalAmongThem)
{
    Line& mill = Machine("Mill 1", "remote_request=true\nanswer_refusals=true\nrequest_delay_ms=200\n");
    WriteAll(QDir(mill.folder).filePath("O1001.nc"), Program(5));
    WriteAll(QDir(mill.folder).filePath("O1002.nc"), Program(8));
    StartService();
    const QByteArray list = DirListProgram("9999", ListPrograms(mill.folder));
    const QByteArray refusal = RefusalProgram("9999", {{"../x", "a name that is a path"}});

    ASSERT_TRUE(Punch(mill, "%\nO9999\n(PRG=DIRLIST)\n(PRG=1002)\n(PRG=../x)\nM30\n%\n")) << log.toStdString();

    ASSERT_TRUE(PumpUntil([&] { return mill.control->Sim().Report().downloads == 3; }, kWaitMs)) << log.toStdString();
    std::vector<HistoryRow> sent;
    ASSERT_TRUE(PumpUntil([&] {
        sent.clear();
        for (const HistoryRow& row : Rows())
            if (row.direction == "download" && row.outcome == "complete")
                sent.insert(sent.begin(), row);   // oldest first
        return sent.size() == 3;
    }, kWaitMs));
    EXPECT_TRUE(QFileInfo(sent[0].filePath).fileName().startsWith("DIRLIST-")) << sent[0].filePath.toStdString();
    EXPECT_EQ(sent[0].sha256, QString::fromLatin1(QCryptographicHash::hash(list, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(QFileInfo(sent[1].filePath).fileName(), "O1002.nc");
    EXPECT_TRUE(QFileInfo(sent[2].filePath).fileName().startsWith("REFUSED-")) << sent[2].filePath.toStdString();
    for (const HistoryRow& row : sent)
        EXPECT_EQ(row.startedBy, "control");
    // The refusal went last, as the machine's code and end of block make it.
    const QString answer = dir.filePath("REFUSED.nc");
    WriteAll(answer, refusal);
    const QString prepared = dir.filePath("REFUSED.expected");
    ASSERT_TRUE(PrepareDownloadFile(mill.machine, answer, prepared, {}, CodeTable{}).ok);
    EXPECT_EQ(mill.control->Sim().Received(), ReadAll(prepared));
    EXPECT_TRUE(list.contains("(O1001.NC)\n(O1002.NC)\n")) << list.constData();
}

TEST_F(ControlStart, AProgramWithoutANumberIsKeptUnnamedAndLineNoiseIsNot)
{
    Line& mill = Machine("Mill 1", "auto_receive=true\n");
    StartService();
    const QByteArray program = "%\nG00 X0 Z2\nM30\n%\n";

    ASSERT_TRUE(Punch(mill, program)) << log.toStdString();
    ASSERT_TRUE(Punch(mill, "\r\n")) << log.toStdString();

    EXPECT_TRUE(log.contains("Mill 1: from the control: line noise, not kept")) << log.toStdString();
    const QStringList files = QDir(mill.folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    EXPECT_TRUE(QRegularExpression("^UNNAMED_Mill 1_\\d{8}-\\d{6}\\.nc$").match(files[0]).hasMatch()) << files[0].toStdString();
    EXPECT_EQ(ReadAll(QDir(mill.folder).filePath(files[0])), SavedAsUpload(mill, program));
}

// One line sends a program its control drains slowly; the other line's control asks for a
// program meanwhile and gets it, while the first is still sending.
TEST_F(ControlStart, ARequestOnOneLineWhileAnotherSendsDelaysNeither)
{
    sim::SimOptions slow = DripFedControl(9600);
    slow.highWater = 128;
    slow.lowWater = 64;
    slow.drainCps = 16;   // some 100 seconds for the program: it is cancelled long before
    Line& busy = Machine("Busy", "", slow);
    Line& asking = Machine("Asking", "remote_request=true\nrequest_delay_ms=500\n");
    WriteAll(QDir(busy.folder).filePath("O2000.nc"), Program(60));
    WriteAll(QDir(asking.folder).filePath("O1001.nc"), Program(40));
    StartService();
    const quint64 sending = Queue(busy, "O2000.nc");
    ASSERT_TRUE(PumpUntil([&] { return busy.control->Sim().Report().xoffs >= 1; }, kWaitMs));

    ASSERT_TRUE(Punch(asking, "%\nO9999\n(PRG=1001)\nM30\n%\n")) << log.toStdString();
    ASSERT_TRUE(PumpUntil([&] { return asking.control->Sim().Report().downloads == 1; }, kWaitMs)) << log.toStdString();

    EXPECT_EQ(asking.control->Sim().Received(), Prepared(asking, "O1001.nc"));
    const QJsonObject stillBusy = MachineJson(busy);
    EXPECT_EQ(stillBusy.value("id").toInteger(), qint64(sending)) << QJsonDocument(stillBusy).toJson().toStdString();
    EXPECT_TRUE(stillBusy.value("state") == "xoff" || stillBusy.value("state") == "sending");
    // The busy line was not held up either: its control took more of the program meanwhile.
    const qint64 before = stillBusy.value("chars").toInteger();
    ASSERT_TRUE(PumpUntil([&] { return MachineJson(busy).value("chars").toInteger() > before; }, kWaitMs));
    EXPECT_EQ(Http("POST", QStringLiteral("/api/machines/%1/cancel").arg(busy.index), QJsonObject{{"id", qint64(sending)}}).first, 200);
    ASSERT_TRUE(WaitForLogLine("^Busy: O2000\\.nc: reset"));
}

} // namespace
} // namespace tessel::test
