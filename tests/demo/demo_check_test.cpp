// The demo's verdicts: a download is equal only when the machine holds exactly the prepared
// program (XMODEM's Ctrl-Z fill after it allowed), an upload when the blocks match.

#include "tools/demo/DemoCheck.h"

#include <gtest/gtest.h>

namespace tessel::demo {
namespace {

TEST(DemoCheck, DownloadVerdicts)
{
    const QByteArray program = "%\r\nN10 G00 X1\r\nM30\r\n%\r\n";
    struct Case {
        const char* name;
        QByteArray received;
        bool xmodem;
        bool equal;
        qint64 fill;
    };
    const Case cases[] = {
        {"same bytes", program, false, true, 0},
        {"one byte changed", QByteArray(program).replace("X1", "X2"), false, false, 0},
        {"last byte missing", program.chopped(1), false, false, 0},
        {"fill without XMODEM is a difference", program + "\x1a\x1a", false, false, 0},
        {"XMODEM fill after the program", program + QByteArray(100, 0x1a), true, true, 100},
        {"XMODEM without fill", program, true, true, 0},
        {"XMODEM tail that is not fill", program + "\x1a\x1aX", true, false, 0},
        {"XMODEM short of the program", program.left(10) + QByteArray(20, 0x1a), true, false, 0},
        {"nothing received", QByteArray(), true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DownloadCheck check = CompareDownload(program, c.received, c.xmodem);
        EXPECT_EQ(check.equal, c.equal);
        EXPECT_EQ(check.fill, c.fill);
        EXPECT_EQ(check.prepared, program.size());
        EXPECT_EQ(check.received, c.received.size());
    }
}

TEST(DemoCheck, UploadComparesBlocksNotLineEnds)
{
    const QByteArray punched = "O3001\nN10 G00 X1\nM30\n";
    struct Case {
        const char* name;
        QByteArray saved;
        bool same;
    };
    const Case cases[] = {
        {"CR LF block ends and the tape mark", "O3001\r\nN10 G00 X1\r\nM30\r\n%\r\n", true},
        {"CR only, blank lines", "O3001\r\rN10 G00 X1\rM30\r", true},
        {"a block lost", "O3001\r\nM30\r\n%\r\n", false},
        {"a block changed", "O3001\r\nN10 G00 X2\r\nM30\r\n", false},
        {"a Ctrl-Z left in the file", "O3001\r\nN10 G00 X1\r\nM30\r\n%\r\n\x1a\r\n", false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UploadCheck check = CompareUpload(punched, c.saved);
        EXPECT_EQ(check.sameBlocks, c.same);
        EXPECT_EQ(check.punched, punched.size());
        EXPECT_EQ(check.saved, c.saved.size());
    }
}

TEST(DemoCheck, ProgramBlocksLeaveOutFramingOnly)
{
    EXPECT_EQ(ProgramBlocks("%\r\n\r\nN10 (A) \r\n%\r\nM30"), (QList<QByteArray>{"N10 (A) ", "M30"}));
}

TEST(DemoCheck, DescribeMachine)
{
    MachineConfig mill;
    mill.capability = 'D';
    mill.port = 1;
    mill.speed = 9600;
    mill.handshake = 1;
    mill.downComments = 1;
    mill.triggers = {"\x12", "READY", "\x14", "END", "\x12", {}, {}, {}};
    EXPECT_EQ(DescribeMachine(mill),
              "ASCII, Xon/Xoff, COM1 at 9600 baud, Start/Ready/Stop/End strings, comments filtered");

    MachineConfig lathe;
    lathe.capability = 'D';
    lathe.port = 2;
    lathe.speed = 19200;
    lathe.protocol = 3;
    EXPECT_EQ(DescribeMachine(lathe), "XMODEM 1K, no flow control, COM2 at 19200 baud");

    // An upload machine is described by its upload strings and filters.
    MachineConfig punch;
    punch.capability = 'U';
    punch.port = 3;
    punch.speed = 4800;
    punch.handshake = 2;
    punch.downComments = 1;
    punch.triggers = {"\x12", "READY", {}, {}, "\x12", "%", {}, "%"};
    EXPECT_EQ(DescribeMachine(punch), "ASCII, RTS/CTS, COM3 at 4800 baud, Start/Ready/End strings");
}

} // namespace
} // namespace tessel::demo
