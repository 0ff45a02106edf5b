// The line lamps follow the port: DSR as it stands, RX and TX for a short while after activity.
#include "tessel/platform/lamps/LampController.h"
#include "tests/support/DeviceDouble.h"
#include "tests/support/TestLine.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::test;

class Lamps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "lamps";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
    void SetUp() override
    {
        port.SetDeviceForTesting(std::make_unique<DeviceDouble>(dev));
        port.DeviceOverride = "/dev/ttyLAMP";
        control.DSRLight = &dsr;
        control.RXDLight = &rx;
        control.TXDLight = &tx;
    }

    std::shared_ptr<DeviceDoubleState> dev = std::make_shared<DeviceDoubleState>();
    ComPort port;
    StatusLamp dsr, rx, tx;
    LampController control{&port};
};

TEST_F(Lamps, FollowThePort)
{
    control.PollAt(0);
    EXPECT_FALSE(dsr.Lit());
    ASSERT_TRUE(port.SetOpen(true));
    control.SetMonitoring(true);
    EXPECT_TRUE(control.Monitoring());
    control.PollAt(1000);
    EXPECT_TRUE(dsr.Lit());
    EXPECT_FALSE(rx.Lit());
    EXPECT_FALSE(tx.Lit());

    dev->Feed("N10 G00\r\n");
    ASSERT_TRUE(PumpUntil([&] { return port.RxCount() == 9; }));
    control.PollAt(1050);
    EXPECT_TRUE(rx.Lit());
    EXPECT_FALSE(tx.Lit());
    control.PollAt(1050 + LampController::kLampHoldMs - 1);
    EXPECT_TRUE(rx.Lit());
    control.PollAt(1050 + LampController::kLampHoldMs);
    EXPECT_FALSE(rx.Lit());   // falls back when the line goes quiet

    ASSERT_TRUE(port.PutString("%\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return port.TxCount() == 3; }));
    control.PollAt(2000);
    EXPECT_TRUE(tx.Lit());

    dev->SetLine(ModemLine::DSR, false);
    control.PollAt(2010);
    EXPECT_FALSE(dsr.Lit());

    control.SetMonitoring(false);
    EXPECT_FALSE(control.Monitoring());
    port.SetOpen(false);
    control.PollAt(3000);
    EXPECT_FALSE(dsr.Lit());
    EXPECT_FALSE(tx.Lit());
}

TEST_F(Lamps, OnlyActivityAfterMonitoringStartsCounts)
{
    ASSERT_TRUE(port.SetOpen(true));
    dev->Feed("old");
    ASSERT_TRUE(PumpUntil([&] { return port.RxCount() == 3; }));
    control.SetMonitoring(true);
    control.PollAt(5000);
    EXPECT_FALSE(rx.Lit());
    control.SetMonitoring(false);
}

// A device without modem lines (a pseudo-terminal, a port that refuses the question) cannot
// say DSR: the lamp is grey, neither lit nor dark.
TEST_F(Lamps, DsrIsUnknownWhereTheDeviceCannotTellIt)
{
    dev->modemLinesKnown = false;
    ASSERT_TRUE(port.SetOpen(true));
    EXPECT_FALSE(port.ModemLinesKnown());
    control.SetMonitoring(true);
    control.PollAt(1000);
    EXPECT_EQ(dsr.State(), LampState::Unknown);
    EXPECT_FALSE(dsr.Lit());
    port.SetOpen(false);
    control.PollAt(1100);
    EXPECT_EQ(dsr.State(), LampState::Dark);

    dev->modemLinesKnown = true;
    ASSERT_TRUE(port.SetOpen(true));
    EXPECT_TRUE(port.ModemLinesKnown());
    control.PollAt(1200);
    EXPECT_EQ(dsr.State(), LampState::Lit);
    control.AllDark();
}

// When the transfer ends, RX and TX show what passed since the last look and then go dark;
// they never keep their last look for good.
TEST_F(Lamps, RxAndTxGoDarkOnceMonitoringEnds)
{
    ASSERT_TRUE(port.SetOpen(true));
    control.SetMonitoring(true);
    control.PollAt(1000);
    EXPECT_FALSE(rx.Lit());
    // A whole short transfer between two looks.
    dev->Feed("N10\r\n");
    ASSERT_TRUE(PumpUntil([&] { return port.RxCount() == 5; }));
    ASSERT_TRUE(port.PutString("\x06"));
    ASSERT_TRUE(PumpUntil([&] { return port.TxCount() == 1; }));
    control.SetMonitoring(false);
    EXPECT_FALSE(control.Monitoring());
    EXPECT_TRUE(rx.Lit());
    EXPECT_TRUE(tx.Lit());
    EXPECT_TRUE(PumpUntil([&] { return !rx.Lit() && !tx.Lit(); }));

    // Reset: everything dark at once.
    control.SetMonitoring(true);
    dev->Feed("%");
    ASSERT_TRUE(PumpUntil([&] { return rx.Lit(); }));
    control.AllDark();
    EXPECT_FALSE(rx.Lit());
    EXPECT_FALSE(dsr.Lit());
    EXPECT_FALSE(control.Monitoring());
}

TEST_F(Lamps, LampDrawsOffscreen)
{
    rx.resize(rx.sizeHint());
    rx.SetLit(true);
    const QImage lit = rx.grab().toImage();
    rx.SetLit(false);
    const QImage dark = rx.grab().toImage();
    rx.SetState(LampState::Unknown);
    const QImage unknown = rx.grab().toImage();
    EXPECT_NE(lit, dark);
    EXPECT_EQ(lit.pixelColor(6, 6), rx.LitColor);
    EXPECT_EQ(unknown.pixelColor(6, 6), rx.UnknownColor);
}
