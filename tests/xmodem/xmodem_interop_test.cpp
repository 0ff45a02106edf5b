// Our XMODEM against lrzsz, a peer nobody here wrote: our transmit into rx, sx into our
// receive, over a pseudo-terminal pair, compared byte for byte with the whole blocks kept; and
// a receive broken off by Reset, whose cancel sx must hear.
#include "LrzszPeer.h"
#include "XmodemLine.h"

#include "tests/support/TestLine.h"

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

constexpr int kSizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 300000};
constexpr int kTransferMs = 60000;

QByteArray PaddedTo(const QByteArray& data, int block)
{
    QByteArray padded = data;
    while (padded.size() % block != 0)
        padded.append(char(0x1A));
    return padded;
}

const char* TypeName(ProtocolKind t)
{
    switch (t) {
    case ProtocolKind::ptXmodem: return "Xmodem";
    case ProtocolKind::ptXmodemCRC: return "XmodemCRC";
    case ProtocolKind::ptXmodem1K: return "Xmodem1K";
    default: return "other";
    }
}

// --- our transmit -> rx ------------------------------------------------------------------------

struct TransmitCase {
    ProtocolKind type;
    bool rxCrc;        // rx -c asks with C, plain rx with NAK
    int size;
    int block;         // length of the blocks the receiver keeps
};

void PrintTo(const TransmitCase& c, std::ostream* os)
{
    *os << TypeName(c.type) << (c.rxCrc ? "_rxC_" : "_rx_") << c.size;
}

std::vector<TransmitCase> TransmitCases()
{
    std::vector<TransmitCase> cases;
    for (int size : kSizes) {
        cases.push_back({ProtocolKind::ptXmodem1K, true, size, 1024});
        cases.push_back({ProtocolKind::ptXmodemCRC, true, size, 128});
        cases.push_back({ProtocolKind::ptXmodem, false, size, 128});
    }
    // The receiver decides the check: a 1K sender answered with NAK keeps its 1K blocks and
    // sends checksums; a checksum sender answered with C sends CRC-16.
    for (int size : {129, 1025, 300000})
        cases.push_back({ProtocolKind::ptXmodem1K, false, size, 1024});
    cases.push_back({ProtocolKind::ptXmodem, true, 1025, 128});
    cases.push_back({ProtocolKind::ptXmodemCRC, false, 1025, 128});
    return cases;
}

class TransmitToRx : public ::testing::TestWithParam<TransmitCase> {};

TEST_P(TransmitToRx, ArrivesWhole)
{
    const TransmitCase c = GetParam();
    if (!LrzszPeer::Available("rx"))
        GTEST_SKIP() << "lrzsz is not installed";
    XmodemLine line(c.type, false);
    ASSERT_TRUE(line.Ok());
    const QByteArray data = TestBytes(c.size, c.size + 7);
    const QString source = line.WriteFile("send.nc", data);

    line.StartTransmit(source);
    LrzszPeer rx;
    QStringList args {"-q", "-b"};
    if (c.rxCrc)
        args << "-c";
    args << "got.nc";
    ASSERT_TRUE(rx.Start("rx", args, line.pty.Master(), line.dir.path()));

    ASSERT_TRUE(line.WaitFinish(kTransferMs)) << rx.ErrorOutput().toStdString();
    ASSERT_TRUE(rx.WaitExit(10000));
    EXPECT_EQ(*line.finishCode, ProtocolError::ecOK);
    EXPECT_EQ(line.protocol.ProtocolStatus(), ProtocolStatus::psEndFile);
    EXPECT_EQ(rx.ExitCode(), 0) << rx.ErrorOutput().toStdString();
    const QByteArray got = line.ReadFile("got.nc");
    EXPECT_EQ(got.size(), PaddedTo(data, c.block).size());
    EXPECT_TRUE(got == PaddedTo(data, c.block));
    // The recorded type follows the receiver's answer.
    const ProtocolKind expected = !c.rxCrc ? ProtocolKind::ptXmodem : (c.type == ProtocolKind::ptXmodem1K ? ProtocolKind::ptXmodem1K : ProtocolKind::ptXmodemCRC);
    EXPECT_EQ(line.protocol.Data().protocolType.load(), expected);
}

INSTANTIATE_TEST_SUITE_P(Matrix, TransmitToRx, ::testing::ValuesIn(TransmitCases()));

// --- sx -> our receive -------------------------------------------------------------------------

struct ReceiveCase {
    ProtocolKind type;   // ours: ProtocolKind::ptXmodem asks with NAK, the others with C
    bool oneK;            // sx -k
    int size;
};

void PrintTo(const ReceiveCase& c, std::ostream* os)
{
    *os << TypeName(c.type) << (c.oneK ? "_sxk_" : "_sx_") << c.size;
}

std::vector<ReceiveCase> ReceiveCases()
{
    std::vector<ReceiveCase> cases;
    for (int size : kSizes) {
        cases.push_back({ProtocolKind::ptXmodem, false, size});
        cases.push_back({ProtocolKind::ptXmodemCRC, false, size});
        cases.push_back({ProtocolKind::ptXmodem1K, true, size});
    }
    return cases;
}

class SxToReceive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(SxToReceive, ArrivesWhole)
{
    const ReceiveCase c = GetParam();
    if (!LrzszPeer::Available("sx"))
        GTEST_SKIP() << "lrzsz is not installed";
    XmodemLine line(c.type, false);
    ASSERT_TRUE(line.Ok());
    const QByteArray data = TestBytes(c.size, c.size + 3);
    line.WriteFile("machine.nc", data);
    const QString target = line.Path("upload.tmp");

    LrzszPeer sx;
    QStringList args {"-q", "-b"};
    if (c.oneK)
        args << "-k";
    args << "machine.nc";
    ASSERT_TRUE(sx.Start("sx", args, line.pty.Master(), line.dir.path()));
    line.StartReceive(target);

    ASSERT_TRUE(line.WaitFinish(kTransferMs)) << sx.ErrorOutput().toStdString();
    ASSERT_TRUE(sx.WaitExit(10000));
    EXPECT_EQ(*line.finishCode, ProtocolError::ecOK);
    EXPECT_EQ(line.protocol.ProtocolStatus(), ProtocolStatus::psEndFile);
    EXPECT_EQ(sx.ExitCode(), 0) << sx.ErrorOutput().toStdString();
    // sx fills its last block with 0x1A and sends the tail of a 1K file in 128-byte blocks.
    const QByteArray got = line.ReadFile("upload.tmp");
    EXPECT_EQ(got.size(), PaddedTo128(data).size());
    EXPECT_TRUE(got == PaddedTo128(data));
}

INSTANTIATE_TEST_SUITE_P(Matrix, SxToReceive, ::testing::ValuesIn(ReceiveCases()));

// --- a receive broken off: sx hears the cancel ----------------------------------------------------

// Reset cancels the transfer and closes the port at once; closing Tessel closes the port, which
// cancels the transfer itself. Either way the cancel must reach the sender before the port
// lets go of the line, or the sender waits out its own timeouts.
struct BreakCase {
    int baud;
    bool cancelFirst;   // Reset: the protocol first, then the port
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << (c.cancelFirst ? "Reset_" : "Close_") << c.baud; }

class BrokenOffReceive : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BrokenOffReceive, SxHearsTheCancelAndEnds)
{
    const BreakCase c = GetParam();
    if (!LrzszPeer::Available("sx"))
        GTEST_SKIP() << "lrzsz is not installed";
    XmodemLine line(ProtocolKind::ptXmodemCRC, false, c.baud);
    ASSERT_TRUE(line.Ok());
    line.WriteFile("machine.nc", TestBytes(300000, 9));
    LrzszPeer sx;
    ASSERT_TRUE(sx.Start("sx", {"-q", "-b", "machine.nc"}, line.pty.Master(), line.dir.path()));
    line.StartReceive(line.Path("upload.tmp"));
    ASSERT_TRUE(PumpUntil([&] { return line.protocol.BytesTransferred() >= 4 * 128; }, kTransferMs));

    if (c.cancelFirst)
        line.protocol.CancelProtocol();
    line.port.SetOpen(false);
    // sx gives up at once instead of waiting out its own timeouts (a minute and more).
    EXPECT_TRUE(sx.WaitExit(20000)) << "sx never heard the cancel";
    EXPECT_NE(sx.ExitCode(), 0);
    ASSERT_TRUE(line.WaitFinish(10000));
    EXPECT_EQ(*line.finishCode, ProtocolError::ecCancelRequested);
}

INSTANTIATE_TEST_SUITE_P(Interrupted, BrokenOffReceive,
                         ::testing::Values(BreakCase{2400, true}, BreakCase{9600, true},
                                           BreakCase{115200, true}, BreakCase{115200, false}));

} // namespace
} // namespace tessel::test
