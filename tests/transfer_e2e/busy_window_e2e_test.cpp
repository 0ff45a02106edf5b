// An upload while the window is busy: the window's thread stalls for 2 s every 5 s (a slow
// dialog, a loaded PC) while the machine punches at 115200. The line is read on the port's own
// thread, so every character is saved, with Xon/Xoff and with no flow control at all. The
// simulated machine loses what the PC has no room for, as a real line does.

#include "TransferE2E.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <thread>

namespace tessel::test {
namespace {

constexpr int kBaud = 115200;

TEST_F(TransferE2E, UploadWhileTheWindowStallsSavesEveryCharacter)
{
    struct Case { const char* name; int16_t handshake; };
    const Case cases[] = {
        {"Xon/Xoff", 1},
        {"no flow control", 0},
    };
    // About 13 s of line: two or three stalls.
    // The Ready and End strings bring the leading and the closing %.
    const QByteArray program = Program(5000).mid(2).chopped(2);
    QByteArray saved = program;
    saved.replace("\n", "\r\n");
    saved += "%\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        sim::SimOptions o;
        o.baud = kBaud;
        o.xonXoff = c.handshake == 1;
        o.overrunLoses = true;
        o.punch = true;
        o.uploadStart = "\x12";
        o.uploadReady = "%\n";
        o.punchProgram = program;
        o.uploadEnd = "%\n";
        StartSim(o);
        MachineConfig m = Machine(kBaud);
        m.handshake = c.handshake;
        m.triggers[UploadStart] = "\x12";
        m.triggers[UploadReady] = "%\n";
        m.triggers[UploadEnd] = "%";
        StartForm(m);
        // Longer than a stall, so that the end of the upload is the machine's silence, not ours.
        form->session->Protocol1.SetAsciiEOFTimeout(60);
        const QString target = dir.filePath(QStringLiteral("busy%1.nc").arg(c.handshake));
        ChooseUpload(target);
        PressGo();
        ASSERT_EQ(form->cmdGo->text(), "&Receive");

        QTimer stall;
        stall.setInterval(5000);
        QObject::connect(&stall, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
        stall.start();
        PressGo();
        const bool done = WaitFor([&] { return Status() == "End-of-data received - File Saved"; }, 180000);
        stall.stop();
        ASSERT_TRUE(done) << Status().toStdString();
        EXPECT_EQ(sim->Report().bytesLost, 0u);
        const QByteArray got = Read(target);
        EXPECT_EQ(got.size(), saved.size());
        EXPECT_TRUE(got == saved);
    }
}

} // namespace
} // namespace tessel::test
