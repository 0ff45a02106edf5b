// The component's properties, type selection, kept settings and event delivery.
#include "ProtocolFixture.h"
#include "tests/support/PtyLine.h"

#include "tessel/protocol/ProtocolFrame.h"
#include "tessel/protocol/SelectProtocol.h"

#include <QSemaphore>
#include <thread>

namespace tessel {
namespace {

using test::App;
using test::WaitFor;

TEST(ProtocolComponent, Defaults)
{
    App();
    // A default-constructed component with no port and no engine. These are the property values
    // before anything is set.
    ProtocolComponent p;
    EXPECT_EQ(p.ProtocolType(), ProtocolKind::ptNoProtocol);
    EXPECT_EQ(p.FileMask(), "*.*");
    EXPECT_TRUE(p.FileName().isEmpty());
    EXPECT_TRUE(p.DestinationDirectory().isEmpty());
    EXPECT_EQ(p.BlockCheckMethod(), CheckMethod::bcmNone);
    EXPECT_EQ(p.HandshakeRetry(), 10u);
    EXPECT_EQ(p.HandshakeWait(), 182u);
    EXPECT_EQ(p.TransmitTimeout(), 1092);
    EXPECT_EQ(p.FinishWait(), 364);
    EXPECT_EQ(p.TurnDelay(), 0);
    EXPECT_EQ(p.Overhead(), 0);
    EXPECT_EQ(p.WriteFailAction(), WriteFailRule::wfWriteRename);
    EXPECT_EQ(p.StatusInterval(), 10);
    EXPECT_EQ(p.XYmodemBlockWait(), 91);
    EXPECT_EQ(p.AsciiCharDelay(), 0);
    EXPECT_EQ(p.AsciiLineDelay(), 0);
    EXPECT_EQ(p.AsciiEOLChar(), '\r');
    EXPECT_EQ(p.AsciiCRTranslation(), EolTranslation::aetNone);
    EXPECT_EQ(p.AsciiLFTranslation(), EolTranslation::aetNone);
    EXPECT_EQ(p.AsciiEOFTimeout(), 364);
    EXPECT_FALSE(p.AsciiSuppressCtrlZ());
    EXPECT_TRUE(p.UpcaseFileNames());
    EXPECT_FALSE(p.AbortNoCarrier());
    EXPECT_FALSE(p.InProgress());
    EXPECT_EQ(p.ProtocolError(), 0);
    EXPECT_EQ(p.BytesTransferred(), 0);
}

TEST(ProtocolComponent, MainWindowDesign)
{
    App();
    ProtocolComponent p;
    // The main window's settings replace several defaults and select ASCII.
    ApplyMainWindowProtocolDesign(p);
    EXPECT_EQ(p.ProtocolType(), ProtocolKind::ptAscii);
    EXPECT_EQ(p.FileMask(), "*.*");
    EXPECT_EQ(p.BlockCheckMethod(), CheckMethod::bcmNone);
    EXPECT_EQ(p.HandshakeRetry(), 120u);
    EXPECT_EQ(p.HandshakeWait(), 1092u);
    EXPECT_EQ(p.TransmitTimeout(), 16777215);
    EXPECT_EQ(p.Overhead(), 20);
    EXPECT_EQ(p.StatusInterval(), 36);
    EXPECT_EQ(p.XYmodemBlockWait(), 1092);
    EXPECT_EQ(p.AsciiEOFTimeout(), 180);
    // The end-of-file timeout reaches the ASCII engine's data, not just the component's property.
    EXPECT_EQ(p.Data().eofTimeout, 180);   // applied to the ASCII engine
    // The block length is 60 under this design.
    EXPECT_EQ(p.BlockLength(), 60u);
}

TEST(ProtocolComponent, KeptSettingsSurviveTypeChange)
{
    App();
    ProtocolComponent p;
    // Settings made while no engine exists are kept by the component and handed to the engine when
    // one is created.
    p.SetAsciiLineDelay(300);   // no engine yet: only kept
    p.SetAsciiCharDelay(100);
    p.SetAsciiEOFTimeout(180);
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), 0);
    auto* ascii = static_cast<AsciiEngine*>(p.Engine());
    // The delays arrive as whole ticks. The expected values match rounding up to 55-ms ticks: 300
    // ms is about 5.45 ticks and becomes 6, 100 ms is about 1.82 and becomes 2.
    EXPECT_EQ(ascii->LineDelayTicks(), 6);
    EXPECT_EQ(ascii->CharDelayTicks(), 2);
    EXPECT_EQ(p.Data().eofTimeout, 180);

    // The engine refuses what is not its own; the component still keeps it.
    EXPECT_EQ(ascii->SetSetting(p.Data(), EngineSetting::XYmodemBlockWait, 5), ProtocolError::ecBadProtocolFunction);
    // Although the ASCII engine rejects this setting, the component stores it and reports it back.
    p.SetXYmodemBlockWait(1092);
    EXPECT_EQ(p.XYmodemBlockWait(), 1092);

    // Selecting no protocol drops the engine. Selecting ASCII again builds a new one from the kept
    // settings, so the line delay is still 6 ticks.
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptNoProtocol), 0);
    EXPECT_EQ(p.Engine(), nullptr);
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), 0);
    EXPECT_EQ(static_cast<AsciiEngine*>(p.Engine())->LineDelayTicks(), 6);
}

TEST(ProtocolComponent, SelectingTheSameTypeKeepsTheEngine)
{
    App();
    ProtocolComponent p;
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), 0);
    ProtocolEngine* first = p.Engine();
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), 0);
    // Selecting the type that is already active keeps the same engine object rather than building
    // a new one.
    EXPECT_EQ(p.Engine(), first);
}

TEST(ProtocolComponent, AsciiNeedsRoomForABlockInTheOutputBuffer)
{
    App();
    ComPort port;
    port.OutSize = 512;
    ProtocolComponent p;
    p.SetComPort(&port);
    // A 512-byte output buffer is refused and the type falls back to no protocol. After the port's
    // buffer grows to 4096, the same selection succeeds.
    EXPECT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), ProtocolError::ecOutputBufferTooSmall);
    EXPECT_EQ(p.ProtocolType(), ProtocolKind::ptNoProtocol);
    port.OutSize = 4096;
    EXPECT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), 0);
}

TEST(ProtocolComponent, BlockCheckFollowsTheProtocol)
{
    App();
    ProtocolComponent p;
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), 0);
    // ASCII has no block check, so asking for CRC-16 is ignored and the type stays ASCII.
    p.SetBlockCheckMethod(CheckMethod::bcmCrc16);
    EXPECT_EQ(p.BlockCheckMethod(), CheckMethod::bcmNone);
    EXPECT_EQ(p.ProtocolType(), ProtocolKind::ptAscii);

    // MakeProtocolEngine returns nothing when XMODEM isn't built in, and the test then skips the
    // rest.
    if (!MakeProtocolEngine(ProtocolKind::ptXmodem))
        GTEST_SKIP() << "XMODEM engine not built";
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptXmodem), 0);
    // For XMODEM the block check picks the variant: CRC-16 switches the type to ptXmodemCRC, and a
    // checksum switches it back to ptXmodem.
    p.SetBlockCheckMethod(CheckMethod::bcmCrc16);
    EXPECT_EQ(p.ProtocolType(), ProtocolKind::ptXmodemCRC);
    EXPECT_EQ(p.BlockCheckMethod(), CheckMethod::bcmCrc16);
    p.SetBlockCheckMethod(CheckMethod::bcmChecksum);
    EXPECT_EQ(p.ProtocolType(), ProtocolKind::ptXmodem);
}

TEST(ProtocolComponent, SelectProtocolFromMachine)
{
    App();
    ProtocolComponent p;
    MachineConfig m;
    m.protocol = 0;
    m.blockDelay = 250;
    // Setting 0 selects ASCII, and the machine's block delay becomes the ASCII line delay.
    EXPECT_TRUE(SelectProtocol(p, m));
    EXPECT_EQ(p.ProtocolType(), ProtocolKind::ptAscii);
    EXPECT_EQ(p.AsciiLineDelay(), 250);

    // SelectProtocol still returns true for an unknown setting; it simply leaves the current type.
    m.protocol = 7;   // not a protocol: the type stays
    EXPECT_TRUE(SelectProtocol(p, m));
    EXPECT_EQ(p.ProtocolType(), ProtocolKind::ptAscii);

    if (!MakeProtocolEngine(ProtocolKind::ptXmodem))
        GTEST_SKIP() << "XMODEM engine not built";
    const std::pair<int, ProtocolKind> cases[] = {{1, ProtocolKind::ptXmodem}, {2, ProtocolKind::ptXmodemCRC}, {3, ProtocolKind::ptXmodem1K}};
    for (const auto& [setting, type] : cases) {
        m.protocol = static_cast<int16_t>(setting);
        // Settings 1, 2 and 3 map to the three XMODEM variants, while the ASCII line delay from
        // before is kept.
        EXPECT_TRUE(SelectProtocol(p, m));
        EXPECT_EQ(p.ProtocolType(), type);
        EXPECT_EQ(p.AsciiLineDelay(), 250);   // kept, without effect outside ASCII
    }
}

TEST(ProtocolComponent, StartWithoutPortOrProtocol)
{
    App();
    ProtocolComponent p;
    // Without a protocol, a start does nothing and returns 0.
    EXPECT_EQ(p.StartTransmit(), 0);   // ProtocolKind::ptNoProtocol: nothing happens
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), 0);
    // With an engine but no port, both directions are refused at once with ecPortNotAssigned.
    EXPECT_EQ(p.StartTransmit(), ProtocolError::ecPortNotAssigned);
    EXPECT_EQ(p.StartReceive(), ProtocolError::ecPortNotAssigned);
    p.CancelProtocol();   // nothing ran: nothing happens
    EXPECT_FALSE(p.InProgress());
}

TEST(ProtocolComponent, ClosedPortFinishesAtOnceWithNotOpen)
{
    App();
    ComPort port;
    ProtocolComponent p;
    p.SetComPort(&port);
    ASSERT_EQ(p.SetProtocolType(ProtocolKind::ptAscii), 0);
    // 1 marks that no finish has arrived yet, since this test expects no finish code to be 1.
    int finish = 1;
    p.OnProtocolFinish = [&](int code) { finish = code; };
    EXPECT_EQ(p.StartTransmit(), 0);
    // The ecNotOpen finish is posted rather than called inside StartTransmit, so it only arrives
    // once the test waits.
    EXPECT_EQ(finish, 1);   // posted, not called inside StartTransmit
    ASSERT_TRUE(WaitFor([&] { return finish != 1; }));
    EXPECT_EQ(finish, ProtocolError::ecNotOpen);
}

// Events raised on another thread run on the owner thread. Status and log never hold up the
// engine (it runs on the port's thread, which must go on reading the line); an error the owner
// does not take within the limit costs the engine at most that wait. Each runs once the owner
// gets to it.
TEST(ProtocolComponent, EventsRunOnTheOwnerThread)
{
    App();
    ProtocolComponent p;
    QThread* owner = QThread::currentThread();
    QThread* ranOn = nullptr;
    int options = -1;
    p.OnProtocolStatus = [&](uint16_t o) {
        ranOn = QThread::currentThread();
        options = o;
    };
    int error = 0;
    p.OnProtocolError = [&](int code) { error = code; };

    // The owner does not pump: the status is queued and the engine goes on at once.
    std::thread engine([&] { p.Data().statusHook(StatusOption::LastCall); });
    engine.join();
    EXPECT_EQ(options, -1);
    ASSERT_TRUE(WaitFor([&] { return options == StatusOption::LastCall; }));
    EXPECT_EQ(ranOn, owner);

    // An error waits for the owner, at most the limit, then the engine goes on.
    std::thread late([&] { p.Data().errorHook(ProtocolError::ecTimeout); });
    late.join();
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(WaitFor([&] { return error == ProtocolError::ecTimeout; }));

    // On the owner thread the event is delivered at once.
    p.Data().statusHook(0);
    EXPECT_EQ(options, 0);
}

TEST(ProtocolComponent, NextFileAndAcceptHandlers)
{
    App();
    ProtocolComponent p;
    p.OnProtocolNextFile = [](QString& name) { name = "/tmp/chosen.nc"; };
    p.OnProtocolAccept = [](bool& accept, QString& name) {
        accept = name != "/refused.nc";
        name += ".x";
    };
    QString name;
    // MsgNextFile and MsgAcceptFile run on another thread while the owner runs the handlers. The
    // main thread waits through WaitFor, and a second thread does the join, so the owner is never
    // blocked in a join while the handlers need it.
    std::thread engine([&] {
        EXPECT_TRUE(MsgNextFile(p.Data(), name));
        EXPECT_EQ(name, "/tmp/chosen.nc");
        QString refused = "/refused.nc";
        EXPECT_FALSE(MsgAcceptFile(p.Data(), refused));
        QString ok = "/ok.nc";
        EXPECT_TRUE(MsgAcceptFile(p.Data(), ok));
        // The accept handler's change to the name is handed back to the caller.
        EXPECT_EQ(ok, "/ok.nc.x");
    });
    std::atomic<bool> joined{false};
    std::thread waiter([&] { engine.join(); joined = true; });
    ASSERT_TRUE(WaitFor([&] { return joined.load(); }));
    waiter.join();
}

} // namespace
} // namespace tessel

namespace tessel {
namespace {

// Closing the port under a running transmit cancels it, once.
TEST(ProtocolComponent, ClosingThePortCancels)
{
    App();
    // A pseudo-terminal pair stands in for the machine, and the port opens its slave side.
    test::PtyLine peer;
    ASSERT_TRUE(peer.Ok());
    QTemporaryDir dir;
    ComPort port;
    port.DeviceOverride = peer.SlavePath();
    port.Baud = 115200;
    port.OutSize = 8192;
    port.InSize = 8192;
    ASSERT_TRUE(port.SetOpen(true)) << port.OpenErrorText().toStdString();
    // Manual ticks hold the 300-ms line pause in taSendDelay until the port is closed.
    port.SetManualTicks(true);
    ProtocolComponent protocol;
    protocol.SetComPort(&port);
    ASSERT_EQ(protocol.SetProtocolType(ProtocolKind::ptAscii), 0);
    int finishCode = 1;
    int finishes = 0;
    protocol.OnProtocolFinish = [&](int code) {
        finishCode = code;
        ++finishes;
    };
    protocol.SetAsciiLineDelay(300);
    ASSERT_TRUE(test::WriteFile(dir.filePath("send.nc"), "G0X1\rG0X2\r"));
    protocol.SetFileMask(dir.filePath("send.nc"));
    ASSERT_EQ(protocol.StartTransmit(), 0);
    ASSERT_TRUE(WaitFor([&] {
        // The engine's state is read under the record lock.
        auto hold = protocol.LockRecord();
        return static_cast<AsciiEngine*>(protocol.Engine())->State() == AsciiState::taSendDelay;
    }));
    // Closing the port under the waiting transmit has to end it with ecCancelRequested and exactly
    // one finish.
    port.SetOpen(false);
    ASSERT_TRUE(WaitFor([&] { return finishes > 0; }));
    EXPECT_EQ(finishCode, ProtocolError::ecCancelRequested);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(protocol.InProgress());
}

// A port that goes away under a running receive ends it; the component outlives it safely.
TEST(ProtocolComponent, PortDestroyedDuringTransfer)
{
    App();
    test::PtyLine peer;
    ASSERT_TRUE(peer.Ok());
    QTemporaryDir dir;
    ProtocolComponent protocol;
    int finish = 1;
    protocol.OnProtocolFinish = [&](int code) { finish = code; };
    {
        ComPort port;
        port.DeviceOverride = peer.SlavePath();
        ASSERT_TRUE(port.SetOpen(true));
        port.SetManualTicks(true);
        protocol.SetComPort(&port);
        ASSERT_EQ(protocol.SetProtocolType(ProtocolKind::ptAscii), 0);
        protocol.SetFileName(dir.filePath("up.nc"));
        ASSERT_EQ(protocol.StartReceive(), 0);
        EXPECT_TRUE(protocol.InProgress());
    }
    // Straight after, nothing is in progress and the component no longer refers to the port. The
    // cancel finish arrives later, once the test waits.
    EXPECT_FALSE(protocol.InProgress());
    EXPECT_EQ(protocol.GetComPort(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return finish != 1; }));
    EXPECT_EQ(finish, ProtocolError::ecCancelRequested);
}

} // namespace
} // namespace tessel
