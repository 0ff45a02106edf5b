// The demo's driver working Tessel's main window against the simulated machine tool over a
// real pseudo-terminal: a download and an upload that succeed, a machine that never answers
// (Reset at the time limit, reported as a failure), and machines the menus do not hold.

#include "tools/demo/DemoCheck.h"
#include "tools/demo/DemoDriver.h"

#include "tessel/config/ConfigFile.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tests/support/MainWindowStart.h"
#include "tests/support/TestLine.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tessel::demo {
namespace {

using sim::MachineSim;
using sim::SimOptions;

constexpr int kBaud = 38400;

MachineConfig Machine(char capability, const char* name, int port)
{
    MachineConfig m = NewMachineConfig();
    m.capability = capability;
    m.name = name;
    m.port = static_cast<int16_t>(port);
    m.speed = kBaud;
    m.handshake = 1;
    m.downloadExt = ".nc";
    m.uploadExt = ".nc";
    return m;
}

SimOptions Control(int com)
{
    SimOptions o;
    o.baud = kBaud;
    o.xonXoff = true;
    o.comNumber = com;
    return o;
}

class DemoDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::UseFileForTesting(dir.filePath("window.ini"));
    }

    void TearDown() override
    {
        driver.reset();
        if (form) {
            form->session->ComPort1.SetOpen(false);
            form.reset();
        }
        for (auto& s : sims)
            s->Finish();
        scopedDialogs.reset();
        SettingsStore::UseFileForTesting(QString());
    }

    MachineSim& StartSim(SimOptions options)
    {
        options.portMapFile = dir.filePath("tessel.ports");
        sims.push_back(std::make_unique<test::InProcessSim>(options));
        QString error;
        EXPECT_TRUE(sims.back()->Start(error)) << error.toStdString();
        return sims.back()->Sim();
    }

    void StartForm(const std::vector<MachineConfig>& machines, int timeoutSeconds = 30)
    {
        MachineTable table;
        table.machines[0] = DefaultTerminalEntry();
        for (const MachineConfig& m : machines)
            table.machines[std::size_t(++table.machineCount)] = m;
        ++table.machineCount;
        const QString config = dir.filePath("tessel.tesselcfg");
        ASSERT_EQ(WriteConfigFile(config, table), table.machineCount);
        scopedDialogs = std::make_unique<ScopedDialogs>(dialogs);
        form = test::StartMainWindow(dir.path(), config);
        ASSERT_EQ(form->machineTable.machineCount, table.machineCount);
        driver = std::make_unique<DemoDriver>(*form, dialogs, timeoutSeconds);
    }

    QString Write(const char* name, const QByteArray& data)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }

    QTemporaryDir dir;
    PrintingDialogs dialogs;
    std::unique_ptr<ScopedDialogs> scopedDialogs;
    std::vector<std::unique_ptr<test::InProcessSim>> sims;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<DemoDriver> driver;
};

const QByteArray kProgram = "%\nO1001 (PLATE)\nN10 G00 X10. Y10.\nN20 G01 Z-2. F100\nN30 M30\n%\n";

TEST_F(DemoDriverTest, DownloadWithHandshakeStringsLeavesTheProgramInTheMachine)
{
    SimOptions o = Control(1);
    o.downloadStart = "\x12";
    o.downloadReady = "READY";
    o.downloadStop = "\x14";
    o.downloadEnd = "END";
    o.drainCps = 1500;   // slower than the line: the control holds Tessel back with Xoff
    o.highWater = 64;
    o.lowWater = 16;
    MachineSim& mill = StartSim(o);
    MachineConfig m = Machine('D', "Mill", 1);
    m.downComments = 1;
    m.triggers = {"\x12", "READY", "\x14", "END", {}, {}, {}, {}};
    StartForm({m});

    const TransferRun run = driver->Download("Mill", Write("part.nc", kProgram.repeated(10)));
    EXPECT_TRUE(run.finished) << run.failure.toStdString();
    EXPECT_EQ(run.finalStatus, "Machine tool indicates completion");
    EXPECT_FALSE(run.prepared.contains("(PLATE)"));
    EXPECT_EQ(mill.Received(), run.prepared);
    EXPECT_TRUE(CompareDownload(run.prepared, mill.Received(), false).equal);
    EXPECT_GT(mill.Report().xoffs, 0);
}

TEST_F(DemoDriverTest, MachineThatNeverAnswersIsResetAndReportedAsFailed)
{
    SimOptions o = Control(1);
    o.downloadStart = "\x12";
    o.downloadReady = "GO";   // not the Ready string Tessel waits for
    StartSim(o);
    MachineConfig m = Machine('D', "Mill", 1);
    m.triggers = {"\x12", "READY", {}, {}, {}, {}, {}, {}};
    StartForm({m}, 1);

    const TransferRun run = driver->Download("Mill", Write("part.nc", kProgram));
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.failure, "no end within 1 s");
    EXPECT_EQ(run.finalStatus, "Reset");
    EXPECT_FALSE(form->session->ComPort1.Open());
}

TEST_F(DemoDriverTest, InterruptResetsTheTransferAndRefusesTheNext)
{
    SimOptions o = Control(1);
    o.downloadStart = "\x12";   // answers nothing: the transfer waits for Ready
    StartSim(o);
    MachineConfig m = Machine('D', "Mill", 1);
    m.triggers = {"\x12", "READY", {}, {}, {}, {}, {}, {}};
    StartForm({m});

    QTimer::singleShot(200, form.get(), [this] { driver->Interrupt(); });
    const QString file = Write("part.nc", kProgram);
    const TransferRun run = driver->Download("Mill", file);
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.failure, "interrupted");
    EXPECT_EQ(run.finalStatus, "Reset");
    EXPECT_TRUE(driver->Interrupted());
    const TransferRun next = driver->Download("Mill", file);
    EXPECT_EQ(next.failure, "interrupted");
    EXPECT_EQ(form->session->Direction(), TransferDirection::None);
}

TEST_F(DemoDriverTest, UploadIsSavedWithTheMachinesBlockEnds)
{
    SimOptions o = Control(3);
    o.punch = true;
    o.uploadStart = "\x12";
    o.uploadReady = "%\r\n";
    o.punchProgram = "O3001\nN10 G00 X1\nM30\n";
    o.uploadEnd = "%\x1a";   // the Ctrl-Z ends the receive at once
    StartSim(o);
    MachineConfig m = Machine('U', "Center", 3);
    m.upFilterChars = "\x1a";
    m.triggers = {QByteArray(), {}, {}, {}, "\x12", "%\r\n", {}, "%"};
    StartForm({m});

    const QString target = dir.filePath("up.nc");
    const TransferRun run = driver->Upload("Center", target);
    EXPECT_TRUE(run.finished) << run.failure.toStdString();
    // A tape this short can be in before Tessel watches for its End string; then Tessel asks
    // for Stop, which the driver presses as the operator would.
    EXPECT_TRUE(run.finalStatus == "End-of-data received - File Saved" || run.finalStatus == "File saved")
        << run.finalStatus.toStdString();
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "O3001\r\nN10 G00 X1\r\nM30\r\n%\r\n");
}

// The demo's machining center, with the demo's configuration: its tape ends with the End
// string % and a Ctrl-Z, which often arrive in one read, together with the receive's end.
// The End string must count every time, however the two fall.
TEST_F(DemoDriverTest, DemoUploadSeesItsEndStringEveryTime)
{
    const QString demo = QStringLiteral(TESSEL_DEMO_FOLDER);
    QFile tapeFile(demo + "/O3001.nc");
    QFile templateFile(demo + "/tessel.tesselcfg.in");
    ASSERT_TRUE(tapeFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(templateFile.open(QIODevice::ReadOnly));
    const QByteArray tape = tapeFile.readAll();
    QByteArray config = templateFile.readAll();
    config.replace("@PROGRAMS@", QFile::encodeName(dir.path())).replace("@UPLOADS@", QFile::encodeName(dir.path()));
    const QString configPath = Write("tessel.tesselcfg", config);

    // As scripts/demo.sh starts the machining center.
    SimOptions o = Control(3);
    o.baud = 9600;
    o.punch = true;
    o.uploadStart = "\x12";
    o.uploadReady = "%\r\n";
    o.uploadEnd = "%\x1a";
    o.punchProgram = tape;
    MachineSim& center = StartSim(o);
    scopedDialogs = std::make_unique<ScopedDialogs>(dialogs);
    form = test::StartMainWindow(dir.path(), configPath);
    driver = std::make_unique<DemoDriver>(*form, dialogs, 30);

    const QString target = dir.filePath("O3001.nc");
    const QByteArray saved = QByteArray(tape).replace("\n", "\r\n") + "%\r\n";
    constexpr int kRuns = 50;
    QStringList misses;
    for (int run = 1; run <= kRuns; ++run) {
        QFile::remove(target);
        const TransferRun r = driver->Upload("Demo Machining Center", target);
        QFile file(target);
        const QByteArray got = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (r.finalStatus != "End-of-data received - File Saved" || got != saved)
            misses << QStringLiteral("run %1: %2").arg(run).arg(r.finalStatus);
    }
    EXPECT_TRUE(misses.isEmpty()) << misses.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(center.Report().uploads, kRuns);
}

TEST_F(DemoDriverTest, MachinesTheMenusDoNotOfferAreRefused)
{
    StartForm({Machine('D', "Mill", 1), Machine('U', "Center", 3)});
    const QString file = Write("part.nc", kProgram);
    struct Case {
        const char* name;
        bool download;
        const char* machine;
        const char* failure;
    };
    const Case cases[] = {
        {"no such machine", true, "Lathe", "no download machine named Lathe"},
        {"upload machine in the Download menu", true, "Center", "no download machine named Center"},
        {"download machine in the Upload menu", false, "Mill", "no upload machine named Mill"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransferRun run = c.download ? driver->Download(c.machine, file) : driver->Upload(c.machine, file);
        EXPECT_FALSE(run.finished);
        EXPECT_EQ(run.failure, c.failure);
        EXPECT_EQ(form->session->Direction(), TransferDirection::None);
    }
}

} // namespace
} // namespace tessel::demo
