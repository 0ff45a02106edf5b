// Downloads from the main window over a real pseudo-terminal: the own send loop with the
// machine's handshake strings, a block delay and Xoff, Stop and Reset in the middle, the ASCII
// protocol and XMODEM to lrzsz. The machine must receive the prepared file byte for byte.

#include "TransferE2E.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace tessel::test {
namespace {

using sim::SimOptions;

SimOptions Sim(int baud)
{
    SimOptions o;
    o.baud = baud;
    return o;
}

MachineConfig XonXoffMachine(int baud)
{
    MachineConfig m = TransferE2E::Machine(baud);
    m.handshake = 1;
    return m;
}

TEST_F(TransferE2E, OwnLoopWithHandshakeStringsAndASecondTransmit)
{
    SimOptions o = Sim(115200);
    o.downloadStart = "\x12";
    o.downloadReady = "READY";
    o.downloadStop = "\x14";
    o.downloadEnd = "end\r";   // the End string in another letter case
    StartSim(o);
    MachineConfig m = XonXoffMachine(115200);
    m.triggers = {"\x12", "READY", "\x14", "END", {}, {}, {}, {}};
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(300)));
    EXPECT_EQ(Status(), "Ready");
    EXPECT_FALSE(form->lightControl->Monitoring());
    PressGo();
    ASSERT_EQ(Status(), "Port open");
    ASSERT_EQ(form->cmdGo->text(), "&Transmit");
    EXPECT_TRUE(form->lightControl->Monitoring());   // the lamps watch the line from Go on
    const QByteArray prepared = Prepared();

    bool monitoredWhileSending = false;
    After(20, [&] { monitoredWhileSending = form->lightControl->Monitoring(); });
    PressGo();   // the own loop runs to its end inside the press
    EXPECT_EQ(Status(), "Machine tool indicates completion");
    EXPECT_TRUE(monitoredWhileSending);
    EXPECT_FALSE(form->lightControl->Monitoring());
    EXPECT_EQ(sim->Received(), prepared);
    EXPECT_TRUE(form->cmdGo->isEnabled());
    EXPECT_EQ(form->cmdGo->text(), "&Transmit");
    EXPECT_TRUE(form->mnuMachineList->isEnabled());

    PressGo();
    EXPECT_EQ(Status(), "Machine tool indicates completion");
    EXPECT_EQ(sim->Report().downloads, 2);
    EXPECT_EQ(sim->Received(), prepared);
}

TEST_F(TransferE2E, ReadyInTheWrongCaseIsNotTakenAndResetEndsTheWait)
{
    SimOptions o = Sim(115200);
    o.downloadStart = "\x12";
    o.downloadReady = "ready";
    StartSim(o);
    MachineConfig m = XonXoffMachine(115200);
    m.triggers[DownloadStart] = "\x12";
    m.triggers[DownloadReady] = "READY";
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(5)));
    PressGo();
    bool menusLocked = false;
    After(600, [&] {
        EXPECT_EQ(Status(), "Waiting for machine tool");
        menusLocked = !form->mnuMachineList->isEnabled() && !form->mnuCommTerminal->isEnabled();
        PressReset();
    });
    PressGo();
    EXPECT_TRUE(menusLocked);
    EXPECT_EQ(Status(), "Reset");
    EXPECT_FALSE(form->lightControl->Monitoring());
    EXPECT_FALSE(form->light1->Lit());   // DSR was lit while the line was up
    EXPECT_FALSE(form->light2->Lit());
    EXPECT_FALSE(form->light3->Lit());
    EXPECT_FALSE(form->session->ComPort1.Open());
    EXPECT_EQ(form->cmdGo->text(), "Co&nnect");
    EXPECT_FALSE(form->cmdGo->isEnabled());
    EXPECT_TRUE(form->mnuMachineList->isEnabled());
    EXPECT_EQ(sim->Report().dataBytes, 0u);
}

TEST_F(TransferE2E, BlockDelayHoldsEveryBlock)
{
    StartSim(Sim(115200));
    MachineConfig m = XonXoffMachine(115200);
    m.blockDelay = 200;
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(2)));   // five blocks
    PressGo();
    QElapsedTimer t;
    t.start();
    PressGo();
    EXPECT_GE(t.elapsed(), 4 * 200);
    EXPECT_EQ(Status(), "Download complete");
    // Our buffer is empty; the last characters may still be on the line.
    const QByteArray prepared = Prepared();
    WaitFor([&] { return sim->Received().size() >= prepared.size(); }, 5000);
    EXPECT_EQ(sim->Received(), prepared);
}

TEST_F(TransferE2E, MachineHoldingTheLineByXoff)
{
    SimOptions o = Sim(38400);
    o.xonXoff = true;
    o.drainCps = 1000;
    o.highWater = 512;
    o.lowWater = 64;   // each hold lasts about 450 ms: the status, refreshed every 250 ms, shows it
    StartSim(o);
    StartForm(XonXoffMachine(38400));
    ChooseDownload(Write("part.nc", Program(120)));
    PressGo();
    QStringList seen;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { seen.append(Status()); });
    sampler.start(50);
    PressGo();
    sampler.stop();
    EXPECT_EQ(Status(), "Download complete");
    const QByteArray prepared = Prepared();
    // Our buffer is empty; the machine may still be holding the last characters off by Xoff.
    WaitFor([&] { return sim->Received().size() >= prepared.size(); }, 10000);
    const QByteArray received = sim->Received();
    EXPECT_EQ(received.size(), prepared.size());
    qsizetype firstDiff = 0;
    while (firstDiff < std::min(received.size(), prepared.size()) && received[firstDiff] == prepared[firstDiff])
        ++firstDiff;
    EXPECT_EQ(firstDiff, prepared.size()) << "first difference";
    EXPECT_TRUE(seen.contains("Xoff received from machine tool"));
    const sim::SimReport report = sim->Report();
    EXPECT_GT(report.xoffs, 0);
    // Every Xoff holds the line: what still arrives after one stays far below a driver's queue,
    // however late a busy computer hands us the Xoff. The download bench measures the real
    // figure (a few characters).
    EXPECT_LT(report.afterXoffMax, 1024) << "characters after Xoff";
    std::printf("xoffs %d, most characters after an Xoff %d\n", report.xoffs, report.afterXoffMax);
}

TEST_F(TransferE2E, StopSilencesTheLineAndKeepsTheTransfer)
{
    StartSim(Sim(38400));
    StartForm(XonXoffMachine(38400));
    ChooseDownload(Write("part.nc", Program(300)));
    PressGo();
    const QByteArray prepared = Prepared();
    After(400, [&] { PressStop(); });
    PressGo();
    EXPECT_EQ(Status(), "Download cancelled");
    EXPECT_TRUE(form->cmdGo->isEnabled());
    EXPECT_EQ(form->cmdGo->text(), "&Transmit");
    EXPECT_TRUE(form->session->ComPort1.Open());
    // What was waiting in the port is gone and the line falls quiet: the count the machine
    // has received settles and stays, short of the program.
    EXPECT_EQ(form->session->ComPort1.OutBuffUsed(), 0);
    const auto received = [&] { return sim->Report().bytesReceived; };
    uint64_t settled = received();
    for (int look = 0; look < 50; ++look) {   // what was on the wire at Stop still lands
        WaitFor([] { return false; }, 200);
        if (received() == settled)
            break;
        settled = received();
    }
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(received(), settled);
    EXPECT_LT(settled, uint64_t(prepared.size()));
}

TEST_F(TransferE2E, ResetInTheMiddleClosesEverything)
{
    StartSim(Sim(38400));
    StartForm(XonXoffMachine(38400));
    ChooseDownload(Write("part.nc", Program(300)));
    PressGo();
    After(400, [&] { PressReset(); });
    PressGo();
    EXPECT_EQ(Status(), "Reset");
    EXPECT_FALSE(form->session->ComPort1.Open());
    EXPECT_FALSE(form->session->flags.sendActive);
    EXPECT_EQ(form->cmdGo->text(), "Co&nnect");
    EXPECT_TRUE(form->lblFilename->text().isEmpty());
    EXPECT_EQ(form->session->Direction(), TransferDirection::None);
}

TEST_F(TransferE2E, UnpluggedLineEndsTheSendAndSaysSo)
{
    SimOptions o = Sim(38400);
    o.dropAfter = 2000;   // the adapter is pulled out part-way through the program
    StartSim(o);
    StartForm(XonXoffMachine(38400));
    ChooseDownload(Write("part.nc", Program(300)));
    PressGo();
    QElapsedTimer t;
    t.start();
    PressGo();
    EXPECT_LT(t.elapsed(), 5000);   // the send ends with the line, it does not hang
    EXPECT_EQ(Status(), "Port closed: the line to the machine tool was lost");
    EXPECT_FALSE(form->session->ComPort1.Open());
    EXPECT_FALSE(form->session->flags.sendActive);
    EXPECT_FALSE(form->lightControl->Monitoring());
    EXPECT_EQ(form->cmdGo->text(), "Co&nnect");
    EXPECT_TRUE(form->cmdGo->isEnabled());   // the choice stays: plugged in again, Connect retries
    EXPECT_TRUE(form->lblAlarm->isVisible());
    EXPECT_TRUE(sim->Report().dropped);
}

TEST_F(TransferE2E, AsciiProtocolDownloadWithEndHandshake)
{
    SimOptions o = Sim(115200);
    o.downloadStart = "\x12";
    o.downloadReady = "\x11";
    o.downloadStop = "\x14";
    o.downloadEnd = "\x13";
    StartSim(o);
    MachineConfig m = Machine(115200);   // no Xon/Xoff: the protocol sends
    m.triggers = {"\x12", "\x11", "\x14", "\x13", {}, {}, {}, {}};
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(200)));
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Machine tool indicates completion"; }))
        << Status().toStdString();
    EXPECT_EQ(sim->Received(), Prepared());
    EXPECT_TRUE(form->cmdGo->isEnabled());
}

TEST_F(TransferE2E, XmodemDownloadToLrzsz)
{
    StartBareLine();
    MachineConfig m = Machine(115200);
    m.protocol = 2;   // XMODEM CRC
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(150)));
    PressGo();
    PressGo();
    StartLrzsz(QStringLiteral("rx"), {QStringLiteral("-c"), QStringLiteral("got.nc")});
    ASSERT_TRUE(WaitFor([&] { return Status() == "Download complete"; }, 30000)) << Status().toStdString();
    ASSERT_TRUE(LrzszFinished(10000));
    const QByteArray prepared = Prepared();
    const QByteArray got = Read(dir.filePath("got.nc"));
    ASSERT_GE(got.size(), prepared.size());
    EXPECT_EQ(got.left(prepared.size()), prepared);
    EXPECT_EQ(got.mid(prepared.size()), QByteArray(got.size() - prepared.size(), 0x1A));
    EXPECT_TRUE(form->cmdGo->isEnabled());
}

TEST_F(TransferE2E, XmodemDownloadWithoutReceiverCanBeStopped)
{
    StartBareLine();
    MachineConfig m = Machine(115200);
    m.protocol = 1;
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(5)));
    PressGo();
    PressGo();
    WaitFor([] { return false; }, 300);
    PressStop();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Download cancelled"; })) << Status().toStdString();
    EXPECT_TRUE(form->cmdGo->isEnabled());
    EXPECT_TRUE(form->session->ComPort1.Open());
}

} // namespace
} // namespace tessel::test
