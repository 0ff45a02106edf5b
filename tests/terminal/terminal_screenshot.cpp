// Draws the terminal window in Expand mode after a short exchange with the simulated machine
// and saves it as a PNG (for the documentation). Run on a display, e.g. under xvfb-run:
//   terminal_screenshot docs/terminal-expand.png
#include "TerminalFixture.h"

#include <QRadioButton>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace tessel::test {

class TerminalScreenshot : public TerminalTest {};

TEST_F(TerminalScreenshot, ExpandMode)
{
    const QString target = qEnvironmentVariable("TESSEL_SCREENSHOT");
    ASSERT_FALSE(target.isEmpty()) << "set TESSEL_SCREENSHOT to the PNG to write";
    StartSim(Sender("%", QByteArray("\x12%\r\nO1000 (FLANGE)\r\nN10 G90 G54 G00 X0 Y0\r\n"
                                    "N20 M03 S1200\r\n%\r\n\x14")));
    StartForm(TableWithTerminal());
    OpenTerminal();
    Click(terminal->optExp);
    Click(terminal->cmdOpenPort);
    Type("%");
    ASSERT_TRUE(WaitFor([&] { return Shown().endsWith("<DC4>"); }));
    Type(" ok");
    PressEnter();
    QTest::qWait(300);
    ASSERT_TRUE(terminal->grab().save(target));
}

} // namespace tessel::test
