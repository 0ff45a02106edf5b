// Draws the main window while an upload waits for Stop (message 185 on the status line) and
// saves it as a PNG for the documentation:
//   TESSEL_SCREENSHOT=docs/status-line-185.png status_line_screenshot
#include "TransferE2E.h"

#include <QLabel>

namespace tessel::test {
namespace {

TEST_F(TransferE2E, UploadWaitingForStop)
{
    const QString target = qEnvironmentVariable("TESSEL_SCREENSHOT");
    ASSERT_FALSE(target.isEmpty()) << "set TESSEL_SCREENSHOT to the PNG to write";
    sim::SimOptions punch;
    punch.baud = 38400;
    punch.punch = true;
    punch.uploadStart = "\x12";
    punch.uploadReady = "%\n";
    punch.punchProgram = Program(40);
    StartSim(punch);
    MachineConfig m = Machine(38400);
    m.name = "Okuma LB3000 Lathe";
    m.triggers[UploadStart] = "\x12";
    m.triggers[UploadReady] = "%\n";
    StartForm(m);
    ChooseUpload(dir.filePath("O1234 FLANGE OP10.nc"));
    PressGo();
    PressGo();
    ASSERT_TRUE(WaitFor([&] { return form->session->SavePending(); })) << Status().toStdString();
    ASSERT_TRUE(form->grab().save(target));
}

} // namespace
} // namespace tessel::test
