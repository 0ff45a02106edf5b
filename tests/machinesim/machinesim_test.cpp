// machinesim as a person runs it: from its --help, as its own program on its own line.
#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/PortMap.h"
#include "tests/support/TestLine.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <utility>

using namespace tessel;
using namespace tessel::test;

TEST(MachineSimProgram, HelpExplainsTheOptions)
{
    QProcess p;
    p.start(MachineSimProgram(), {"--help"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray help = p.readAllStandardOutput();
    for (const char* option : {"--baud", "--xon-xoff", "--download-start", "--punch", "--drop-after", "--port-map",
                               "\\xHH"})
        EXPECT_TRUE(help.contains(option)) << option;
}

TEST(MachineSimProgram, BadSettingsAreRefused)
{
    QProcess p;
    p.start(MachineSimProgram(), {"--xon-xoff", "--high", "10", "--low", "20"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
}

TEST(MachineSimProgram, TakesADownloadThroughItsPortMap)
{
    EnsureCoreApp();
    QTemporaryDir dir;
    const QString map = dir.path() + "/tessel.ports";
    const QString saved = dir.path() + "/got.nc";
    SimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({"--baud", "57600", "--port-map", map, "--com", "5", "--download-stop", "\\x14",
                           "--download-end", "\\x13OK\\r", "--save", saved, "--once"},
                          error))
        << error.toStdString();
    EXPECT_EQ(PortDevice(map, 5), sim.DevicePath());

    ComPort port;
    port.PortMapPath = map;
    port.ComNumber = 5;
    port.Baud = 57600;
    ASSERT_TRUE(port.SetOpen(true)) << port.OpenErrorText().toStdString();
    bool ended = false;
    QObject::connect(&port, &ComPort::OnTriggerData, [&](TriggerHandle) { ended = true; });
    port.AddDataTrigger("\x13OK\r", false);
    const QByteArray program = "%\r\nO0001\r\nG00 X0 Y0\r\nM30\r\n%\r\n";
    ASSERT_TRUE(port.PutString(program + "\x14"));
    EXPECT_TRUE(PumpUntil([&] { return ended; }, 10000));
    port.SetOpen(false);
    const QByteArray report = sim.Finish();
    EXPECT_TRUE(report.contains("\"downloads\":1")) << report.constData();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), program);
}

// Punch on a key: Enter punches the --punch program, a line naming a file that file, SIGUSR1
// the program again; nothing is punched before a key.
TEST(MachineSimProgram, PunchesOnAKeyOrASignal)
{
    EnsureCoreApp();
    QTemporaryDir dir;
    const QString first = dir.filePath("O1000.nc");
    const QString second = dir.filePath("O2000.nc");
    for (const auto& [path, text] : {std::pair{first, QByteArray("O1000\n")}, std::pair{second, QByteArray("O2000\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    SimProcess sim;
    QString error;
    ASSERT_TRUE(sim.Start({"--baud", "115200", "--punch-on-key", "--punch", first, "--upload-end", "%\\n"}, error))
        << error.toStdString();
    ComPort port;
    port.DeviceOverride = sim.DevicePath();
    port.Baud = 115200;
    ASSERT_TRUE(port.SetOpen(true)) << port.OpenErrorText().toStdString();
    QByteArray got;
    const auto readUntil = [&](const QByteArray& text) {
        return PumpUntil([&] {
            for (char c = 0; port.GetChar(c);)
                got.append(c);
            return got.endsWith(text);
        }, 10000);
    };

    sim.Type("\n");
    ASSERT_TRUE(readUntil("O1000\n%\n")) << got.constData();
    sim.Type(second.toLocal8Bit() + "\n");
    ASSERT_TRUE(readUntil("O2000\n%\n")) << got.constData();
    sim.Signal(SIGUSR1);
    ASSERT_TRUE(readUntil("O1000\n%\n")) << got.constData();
    EXPECT_EQ(got, "O1000\n%\nO2000\n%\nO1000\n%\n");
    port.SetOpen(false);
    EXPECT_TRUE(sim.Finish().contains("\"uploads\":3"));
}
