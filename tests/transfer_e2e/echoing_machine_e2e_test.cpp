// A control that talks while it takes a program (it echoes every character back): during a
// download nothing reads what it sends, so that must never fill our input. Otherwise the port
// stops reading, the machine's Xon/Xoff are no longer seen and its End string is never found.

#include "TransferE2E.h"

#include <QPushButton>

namespace tessel::test {
namespace {

using sim::SimOptions;

constexpr int kProgramBlocks = 900;   // about 25 KB, three times the port's input buffer

TEST_F(TransferE2E, AsciiProtocolDownloadToAnEchoingMachine)
{
    SimOptions o;
    o.baud = 115200;
    o.echo = true;
    o.downloadStart = "\x12";
    o.downloadReady = "\x11";
    o.downloadStop = "\x14";
    o.downloadEnd = "\x13";
    StartSim(o);
    MachineConfig m = Machine(115200);   // no Xon/Xoff: the ASCII protocol sends
    m.triggers = {"\x12", "\x11", "\x14", "\x13", {}, {}, {}, {}};
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(kProgramBlocks)));
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return Status() == "Machine tool indicates completion"; }, 60000))
        << Status().toStdString();
    EXPECT_EQ(sim->Received(), Prepared());
    EXPECT_TRUE(form->cmdGo->isEnabled());
}

TEST_F(TransferE2E, OwnLoopDownloadToAnEchoingDripFedMachine)
{
    SimOptions o;
    o.baud = 115200;
    o.echo = true;
    o.xonXoff = true;
    o.drainCps = 4000;
    o.highWater = 512;
    o.lowWater = 64;
    o.downloadStart = "\x12";
    o.downloadReady = "READY";
    o.downloadStop = "\x14";
    o.downloadEnd = "END";
    StartSim(o);
    MachineConfig m = Machine(115200);
    m.handshake = 1;   // Xon/Xoff: the program's own send loop
    m.triggers = {"\x12", "READY", "\x14", "END", {}, {}, {}, {}};
    StartForm(m);
    ChooseDownload(Write("part.nc", Program(kProgramBlocks)));
    PressGo();
    PressGo();   // the own loop runs to its end inside the press
    EXPECT_EQ(Status(), "Machine tool indicates completion");
    const QByteArray prepared = Prepared();
    EXPECT_EQ(sim->Received(), prepared);
    const sim::SimReport report = sim->Report();
    EXPECT_GT(report.xoffs, 0);
    // Every Xoff of the machine was seen and held us, the echo notwithstanding.
    EXPECT_LT(report.afterXoffMax, 1024);
}

} // namespace
} // namespace tessel::test
