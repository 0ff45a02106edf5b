// Reset, or closing Tessel, in the middle of an XMODEM upload: the sender at the far end
// (lrzsz's sx) hears our cancel and gives up at once, instead of waiting out its own timeouts
// of a minute and more.

#include "TransferE2E.h"

#include <QLabel>

namespace tessel::test {
namespace {

// The parameter is the line speed: the cancel must get through at every speed.
class XmodemUploadInterrupted : public TransferE2E, public ::testing::WithParamInterface<int> {
protected:
    void StartUploadFromSx()
    {
        StartBareLine();
        MachineConfig m = Machine(GetParam());
        m.protocol = 2;
        StartForm(m);
        const QString source = Write("punch.nc", Program(200000));   // many seconds even unpaced
        ChooseUpload(dir.filePath("up.nc"));
        PressGo();
        PressGo();
        StartLrzsz(QStringLiteral("sx"), {source});
        // A 'C' that went out before sx listened is asked again only after the receiver's own
        // wait: under the sanitizers on a loaded machine that, and the first blocks, can pass 20 s.
        ASSERT_TRUE(WaitFor([&] { return form->panCharsTransferred->text().toLongLong() > 4096; }, 60000))
            << Status().toStdString();
    }
};

TEST_P(XmodemUploadInterrupted, ResetCancelsTheSender)
{
    StartUploadFromSx();
    const RelayCounts atReset = Relayed();
    PressReset();
    EXPECT_EQ(Status(), "Reset");
    EXPECT_TRUE(LrzszFinished(20000)) << "the sender never heard the cancel; " << LineSince(atReset);
}

TEST_P(XmodemUploadInterrupted, ClosingTesselCancelsTheSender)
{
    StartUploadFromSx();
    const RelayCounts atClose = Relayed();
    form->close();
    EXPECT_TRUE(LrzszFinished(20000)) << "the sender never heard the cancel; " << LineSince(atClose);
}

INSTANTIATE_TEST_SUITE_P(Speeds, XmodemUploadInterrupted, ::testing::Values(2400, 115200));

} // namespace
} // namespace tessel::test
