// The line lamps through whole transfers over a pseudo-terminal: TX while a program goes out,
// RX while one comes in, both dark soon after the transfer has ended; a pseudo-terminal has no
// modem lines, so DSR shows neither lit nor dark but unknown.

#include "TransferE2E.h"

#include <QTimer>

namespace tessel::test {
namespace {

using sim::SimOptions;

// What the lamps showed while the test waited.
struct LampLook {
    bool rxLit = false;
    bool txLit = false;
    bool dsrUnknown = false;
    bool dsrLit = false;
};

class LampWatch {
public:
    explicit LampWatch(MainWindow& window) : form(window)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { Look(); });
        timer.start();
    }
    // Also called by the test: a short transfer may be over before the timer's next look.
    void Look()
    {
        seen.rxLit |= form.light2->Lit();
        seen.txLit |= form.light3->Lit();
        seen.dsrUnknown |= form.light1->State() == LampState::Unknown;
        seen.dsrLit |= form.light1->Lit();
    }
    LampLook seen;

private:
    MainWindow& form;
    QTimer timer;
};

TEST_F(TransferE2E, LampsShowTheLineDuringATransferAndGoDarkAfterIt)
{
    struct Case {
        const char* name;
        bool upload;
        bool xmodem;
    };
    for (const Case c : {Case{"download", false, false}, Case{"upload", true, false},
                         Case{"XMODEM upload from lrzsz", true, true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        MachineConfig m = c.upload ? UploadMachine("%") : Machine(38400);
        if (c.xmodem) {
            StartBareLine();
            m = Machine(115200);
            m.protocol = 2;
        } else {
            // A short tape: it is in before the lamps are looked at again.
            SimOptions o = c.upload ? PunchingSim("N10 G01 X1\nM30\n", "%\n") : SimOptions{};
            o.baud = 38400;
            StartSim(o);
        }
        StartForm(m);
        if (c.upload)
            ChooseUpload(dir.filePath("up.nc"));
        else
            ChooseDownload(Write("part.nc", Program(300)));
        PressGo();
        ASSERT_TRUE(form->session->ComPort1.Open());
        // The sender waits for our handshake.
        if (c.xmodem)
            StartLrzsz(QStringLiteral("sx"), {Write("punch.nc", Program(3))});
        LampWatch watch(*form);
        PressGo();
        ASSERT_TRUE(WaitFor([&] { return !form->session->Running(); })) << Status().toStdString();
        watch.Look();
        // The upload's Start string goes out too, and a download's machine answers nothing.
        EXPECT_EQ(watch.seen.rxLit, c.upload);
        EXPECT_TRUE(watch.seen.txLit);
        EXPECT_TRUE(watch.seen.dsrUnknown);
        EXPECT_FALSE(watch.seen.dsrLit);
        // After the end the lamps do not keep their last look: RX and TX go dark.
        EXPECT_TRUE(WaitFor([&] { return !form->light2->Lit() && !form->light3->Lit(); }));
    }
}

} // namespace
} // namespace tessel::test
