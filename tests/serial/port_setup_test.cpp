// Opening the port with a machine's settings, and the status message for each outcome.
#include "tessel/transfer/PortSetup.h"
#include "tests/support/DeviceDouble.h"
#include "tests/support/TestLine.h"

#include "tessel/platform/serial/OpenErrors.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tessel;
using namespace tessel::test;

namespace {

MachineConfig Machine(int port, int handshake, int protocol)
{
    MachineConfig m;
    m.capability = 'B';
    m.port = int16_t(port);
    m.speed = 9600;
    m.dataBits = 7;
    m.stopBits = 2;
    m.parity = 2;
    m.handshake = int16_t(handshake);
    m.protocol = int16_t(protocol);
    return m;
}

} // namespace

TEST(PortSetupMapping, HandshakeGivesFlowOptions)
{
    const struct { int handshake; unsigned hw; SWFlowOptions sw; } cases[] = {
        {0, 0, SWFlowOptions::swfNone},
        {1, 0, SWFlowOptions::swfBoth},
        {2, HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS, SWFlowOptions::swfNone},
        {3, HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS, SWFlowOptions::swfBoth},
    };
    for (const auto& c : cases) {
        ComPort port;
        ApplyHandshake(port, static_cast<FlowControl>(c.handshake));
        EXPECT_EQ(port.HWFlowOptions, c.hw) << c.handshake;
        EXPECT_EQ(port.GetSWFlowOptions(), c.sw) << c.handshake;
    }
    // Any other value leaves the options as they were.
    ComPort port;
    ApplyHandshake(port, FlowControl::Both);
    ApplyHandshake(port, static_cast<FlowControl>(7));
    EXPECT_EQ(port.HWFlowOptions, unsigned(HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS));
    EXPECT_EQ(port.GetSWFlowOptions(), SWFlowOptions::swfBoth);
}

TEST(PortSetupMapping, OutputBufferSize)
{
    EXPECT_EQ(OutSizeFor(TransferProtocol::Ascii, SWFlowOptions::swfNone), 4096);
    EXPECT_EQ(OutSizeFor(TransferProtocol::Ascii, SWFlowOptions::swfBoth), 8192);
    for (TransferProtocol protocol : {TransferProtocol::Xmodem, TransferProtocol::XmodemCrc, TransferProtocol::Xmodem1K})
        EXPECT_EQ(OutSizeFor(protocol, SWFlowOptions::swfNone), 8192);
}

TEST(PortSetupMapping, DesignSettings)
{
    ComPort port;
    ApplyPortDesignSettings(port);
    EXPECT_EQ(port.InSize, 8192);
    EXPECT_EQ(port.BufferFull, 6192);
    EXPECT_EQ(port.BufferResume, 2048);
}

TEST(PortSetupMessages, EachFailureRowHasItsMessage)
{
    const struct { PortOpenError error; int message; const char* text; } cases[] = {
        {PortOpenError::None, 176, "Port open"},
        {PortOpenError::AlreadyOpen, 220, "Port is already in use"},
        {PortOpenError::NoSuchDevice, 201, "Port does not exist"},
        {PortOpenError::NotASerialDevice, 201, "Port does not exist"},
        {PortOpenError::InUse, 220, "Port is in use by another application"},
        {PortOpenError::Other, 205, "Unknown error opening port (Permission denied)"},
    };
    for (const auto& c : cases) {
        const PortOpenOutcome o = OpenFailureOutcome(c.error, "Permission denied");
        EXPECT_EQ(o.ok, c.error == PortOpenError::None);
        EXPECT_EQ(o.message.number, c.message);
        EXPECT_EQ(o.StatusText(), c.text);
    }
    // A device the user may not open: the reason, then what to do about it.
    EXPECT_EQ(OpenFailureOutcome(PortOpenError::AccessDenied, "Permission denied", "/dev/ttyS0", "dialout").StatusText(),
              "Unknown error opening port (Permission denied): join the group dialout that owns /dev/ttyS0, "
              "then log out and in again");
    EXPECT_EQ(OpenFailureOutcome(PortOpenError::AccessDenied, "Permission denied", "/dev/ttyS0").StatusText("Fehler"),
              "Fehler (Permission denied): ask the administrator for read and write access to /dev/ttyS0");
    // A language file's text for 205 still gets the reason.
    EXPECT_EQ(OpenFailureOutcome(PortOpenError::Other, "EIO").StatusText("Fehler"), "Fehler (EIO)");
}

// The service's message has the port and the process inside the sentence, where a language
// file's words put them; the note still follows.
TEST(PortSetupMessages, TheServicesMessageTakesThePortAndItsProcessWhereTheWordsPutThem)
{
    PortOpenOutcome o = InUseOutcome(PortHolder{77, "tesseld"});
    o.port = PortAndDevice(3, "/dev/ttyS2");
    EXPECT_EQ(o.StatusText(), "Port COM 3 (/dev/ttyS2) is held by the Tessel service (tesseld, process 77): stop "
                              "serving this machine in tesseld.conf, or stop the service");
    o.note = "tessel.ports ignores line 3: COMl=/dev/ttyS9";
    EXPECT_EQ(o.StatusText("Dienst %2 belegt %1"),
              "Dienst 77 belegt COM 3 (/dev/ttyS2); tessel.ports ignores line 3: COMl=/dev/ttyS9");
}

class PortSetupOnLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        ASSERT_TRUE(line.Ok()) << line.Error().toStdString();
        port.PortMapPath = WriteTestPortMap(dir.path(), {{2, line.SlavePath()}, {4, dir.path() + "/gone"}});
        ApplyPortDesignSettings(port);
    }
    QTemporaryDir dir;
    PtyLine line;
    ComPort port;
};

TEST_F(PortSetupOnLine, OpensWithTheMachinesSettings)
{
    const PortOpenOutcome o = OpenPortForMachine(port, Machine(2, 3, 0));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.message.number, 176);
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(port.Baud, 9600);
    EXPECT_EQ(port.ComNumber, 2);
    EXPECT_EQ(port.DataBits, 7);
    EXPECT_EQ(port.StopBits, 2);
    EXPECT_EQ(port.Parity, 2);
    EXPECT_EQ(port.OutSize, 8192);
    EXPECT_EQ(port.HWFlowOptions, unsigned(HWFlowOption::hwfUseRTS | HWFlowOption::hwfRequireCTS));
    // Opening again for another machine closes and reopens with its settings; no error.
    const PortOpenOutcome again = OpenPortForMachine(port, Machine(2, 0, 0));
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(port.OutSize, 4096);
    EXPECT_EQ(port.GetSWFlowOptions(), SWFlowOptions::swfNone);
}

TEST_F(PortSetupOnLine, PortThatNamesNoDevice)
{
    const PortOpenOutcome o = OpenPortForMachine(port, Machine(4, 0, 0));
    EXPECT_FALSE(o.ok);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(o.StatusText(), "Port does not exist: COM 4 (" + dir.path() + "/gone)");
}

TEST_F(PortSetupOnLine, PortNumberOutsideOneToNineIsNoPort)
{
    // Kept as the file had it: no other machine's port is opened in its place.
    for (int number : {0, 10, 12, -1}) {
        const PortOpenOutcome o = OpenPortForMachine(port, Machine(number, 0, 0));
        EXPECT_FALSE(o.ok) << number;
        EXPECT_FALSE(port.Open()) << number;
        EXPECT_EQ(o.StatusText(), QStringLiteral("Port does not exist: COM %1").arg(number)) << number;
    }
}

TEST_F(PortSetupOnLine, PathThatIsNoSerialLineSaysSo)
{
    QFile plain(dir.path() + "/program.nc");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    port.PortMapPath = WriteTestPortMap(dir.path(), {{3, dir.path()}, {5, plain.fileName()}, {6, "/dev/null"},
                                                     {7, dir.path() + "/gone"}});
    const struct { int number; QString status; } cases[] = {
        {3, "Port does not exist: COM 3 (" + dir.path() + ": not a serial device)"},
        {5, "Port does not exist: COM 5 (" + plain.fileName() + ": not a serial device)"},
        {6, "Port does not exist: COM 6 (/dev/null: not a serial device)"},
        {7, "Port does not exist: COM 7 (" + dir.path() + "/gone)"},
    };
    for (const auto& c : cases) {
        const PortOpenOutcome o = OpenPortForMachine(port, Machine(c.number, 0, 0));
        EXPECT_FALSE(port.Open()) << c.number;
        EXPECT_EQ(o.StatusText(), c.status) << c.number;
    }
}

TEST_F(PortSetupOnLine, SettingTheLineCannotTakeIsNamed)
{
    MachineConfig noBits = Machine(2, 0, 0);
    noBits.dataBits = 0;
    noBits.stopBits = 0;
    MachineConfig noSpeed = Machine(2, 0, 0);
    noSpeed.speed = 0;
    const struct { MachineConfig machine; const char* setting; } cases[] = {
        {noBits, "data bits 0, not 5 to 8"},
        {noSpeed, "speed 0, not a line speed"},
    };
    for (const auto& c : cases) {
        const PortOpenOutcome o = OpenPortForMachine(port, c.machine);
        EXPECT_FALSE(o.ok) << c.setting;
        EXPECT_FALSE(port.Open()) << c.setting;
        EXPECT_EQ(o.message.number, 205) << c.setting;
        EXPECT_EQ(o.StatusText(), QStringLiteral("Unknown error opening port (%1): COM 2 (%2)")
                                      .arg(QString::fromLatin1(c.setting), line.SlavePath())) << c.setting;
    }
}

TEST_F(PortSetupOnLine, IgnoredPortMapLinesAreNamed)
{
    // "COMl" (a letter l) and COM10 would otherwise leave COM 1 on /dev/ttyS0 without a word.
    QFile map(port.PortMapPath);
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("# shop floor\nCOM2=" + QFile::encodeName(line.SlavePath()) + "\nCOMl=/dev/ttyUSB0\n\nCOM10=/dev/ttyUSB1\n");
    map.close();
    const QString note = "; tessel.ports ignores line 3: COMl=/dev/ttyUSB0, line 5: COM10=/dev/ttyUSB1";
    const PortOpenOutcome opened = OpenPortForMachine(port, Machine(2, 0, 0));
    EXPECT_TRUE(opened.ok);
    EXPECT_EQ(opened.StatusText(), "Port open" + note);
    port.SetOpen(false);
    const PortOpenOutcome missing = OpenPortForMachine(port, Machine(10, 0, 0));
    EXPECT_EQ(missing.StatusText(), "Port does not exist: COM 10" + note);
}

TEST_F(PortSetupOnLine, PortHeldByAnotherApplication)
{
    const int other = ::open(line.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const PortOpenOutcome o = OpenPortForMachine(port, Machine(2, 1, 1));
    ::close(other);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.StatusText(), "Port is in use by another application: COM 2 (" + line.SlavePath() + ")");
}

// Only the service is named: it is Tessel's own, and the operator can free the line from it. Any
// other holder, a second window too, keeps message 220 as it stands.
TEST_F(PortSetupOnLine, ALineHeldByTheServiceNamesItAndHowToFreeIt)
{
    const QString device = "COM 2 (" + line.SlavePath() + ")";
    const QString service = "Port " + device + " is held by the Tessel service (tesseld, process 4321): stop serving "
                            "this machine in tesseld.conf, or stop the service";
    const QString other = "Port is in use by another application: " + device;
    const struct { const char* name; std::optional<PortHolder> holder; int message; QString text; } cases[] = {
        {"the service", PortHolder{4321, "tesseld"}, 500, service},
        {"a window", PortHolder{4321, "tessel"}, 220, other},
        {"another program", PortHolder{4321, "minicom"}, 220, other},
        {"a process gone before its name was read", PortHolder{4321, ""}, 220, other},
        {"a holder that cannot be told", std::nullopt, 220, other},
    };
    for (const auto& c : cases) {
        auto dev = std::make_shared<DeviceDoubleState>();
        dev->openResult = PortOpenError::InUse;
        dev->openHolder = c.holder;
        port.SetDeviceForTesting(std::make_unique<DeviceDouble>(dev));
        const PortOpenOutcome o = OpenPortForMachine(port, Machine(2, 0, 0));
        EXPECT_FALSE(o.ok) << c.name;
        EXPECT_EQ(o.message.number, c.message) << c.name;
        EXPECT_EQ(o.StatusText(), c.text) << c.name;
    }
}

TEST_F(PortSetupOnLine, PortAlreadyOpenInThisProgram)
{
    ComPort terminalPort;
    terminalPort.DeviceOverride = line.SlavePath();
    ASSERT_TRUE(terminalPort.SetOpen(true));
    const PortOpenOutcome o = OpenPortForMachine(port, Machine(2, 0, 0));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.StatusText(), "Port is already in use: COM 2 (" + line.SlavePath() + ")");
}

TEST_F(PortSetupOnLine, AnyOtherFailureNamesTheReason)
{
    auto dev = std::make_shared<DeviceDoubleState>();
    dev->openResult = PortOpenError::Other;
    dev->openReason = "Permission denied";
    port.SetDeviceForTesting(std::make_unique<DeviceDouble>(dev));
    const PortOpenOutcome o = OpenPortForMachine(port, Machine(2, 0, 0));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.StatusText(), "Unknown error opening port (Permission denied): COM 2 (" + line.SlavePath() + ")");
}

// The group named is the one the device really has, read from the device itself.
TEST_F(PortSetupOnLine, DeniedAccessNamesTheGroupThatOwnsTheDevice)
{
    struct stat info{};
    const QByteArray slave = QFile::encodeName(line.SlavePath());
    ASSERT_EQ(::stat(slave.constData(), &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    const QString groupName = owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(info.st_gid);

    const struct { mode_t mode; QString advice; } cases[] = {
        {0660, "join the group " + groupName + " that owns " + line.SlavePath() + ", then log out and in again"},
        {0620, "ask the administrator for read and write access to " + line.SlavePath()},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(slave.constData(), c.mode), 0);
        EXPECT_EQ(DeviceAccessGroup(line.SlavePath()), c.mode == 0660 ? groupName : QString());
        auto dev = std::make_shared<DeviceDoubleState>();
        dev->openResult = PortOpenError::AccessDenied;
        dev->openReason = "Permission denied";
        port.SetDeviceForTesting(std::make_unique<DeviceDouble>(dev));
        const PortOpenOutcome o = OpenPortForMachine(port, Machine(2, 0, 0));
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.StatusText(), "Unknown error opening port (Permission denied): COM 2 (" + line.SlavePath() + "): " + c.advice);
    }
    ::chmod(slave.constData(), info.st_mode & 07777);
    EXPECT_EQ(DeviceAccessGroup(dir.path() + "/gone"), QString());
}
