// Connect on a line another program holds: the Tessel service is named, with its process and
// what frees the line; any other holder, a second window too, gets message 220 as it always did.
// The status line says it; no box comes up.

#include "TransferE2E.h"

#include "tests/support/LineHolder.h"

namespace tessel::test {
namespace {

TEST_F(TransferE2E, ConnectOnALineTheServiceHoldsNamesTheService)
{
    StartBareLine();
    StartForm(Machine(9600));
    ChooseDownload(Write("part.nc", Program(20)));
    const QString device = "COM 1 (" + bareLine->SlavePath() + ")";
    {
        LineHolder service(bareLine->SlavePath(), "tesseld");
        ASSERT_TRUE(service.Ok()) << service.Error().toStdString();
        PressGo();
        EXPECT_EQ(Status(), QStringLiteral("Port %1 is held by the Tessel service (tesseld, process %2): stop serving "
                                           "this machine in tesseld.conf, or stop the service")
                                .arg(device)
                                .arg(service.Pid()));
        EXPECT_FALSE(form->session->ComPort1.Open());
    }
    for (const char* name : {"tessel", "minicom"}) {
        LineHolder other(bareLine->SlavePath(), name);
        ASSERT_TRUE(other.Ok()) << other.Error().toStdString();
        PressGo();
        EXPECT_EQ(Status(), "Port is in use by another application: " + device) << name;
    }
    EXPECT_TRUE(dialogs.Messages().isEmpty()) << dialogs.Messages().join("\n").toStdString();
    // Let go, the line is the window's at the next Connect.
    PressGo();
    EXPECT_EQ(Status(), "Port open");
}

} // namespace
} // namespace tessel::test
