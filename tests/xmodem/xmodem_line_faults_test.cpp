// Our XMODEM on a real pseudo-terminal, against a machine the test plays (or lrzsz once it is
// there): a lost reply to EOT, and a sender that takes minutes to start. The port's clock is
// moved by hand, so every timeout runs exactly when the test says.
#include "LrzszPeer.h"
#include "XmodemLine.h"

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

constexpr int kHandshakeWait = 182;
constexpr int kBlockWait = 1092;
constexpr int kReplyMs = 5000;   // how long the machine waits for what we must send next
const QByteArray kCancelSequence("\x18\x18\x18\x08\x08\x08", 6);

class LineFaults : public ::testing::Test {
protected:
    void Open(ProtocolKind type)
    {
        line = std::make_unique<XmodemLine>(type, true);
        ASSERT_TRUE(line->Ok());
    }
    // Exactly n bytes from us, or fewer when they do not come.
    QByteArray Take(int n, int waitMs = kReplyMs)
    {
        while (pending.size() < n) {
            const QByteArray more = line->pty.Read(waitMs, int(n - pending.size()));
            if (more.isEmpty())
                break;
            pending += more;
        }
        const QByteArray taken = pending.left(n);
        pending.remove(0, taken.size());
        return taken;
    }
    void Ticks(int n) { line->port.AdvanceTicks(n); }

    std::unique_ptr<XmodemLine> line;
    QByteArray pending;
};

// --- the reply to EOT ---------------------------------------------------------------------------

TEST_F(LineFaults, LostAckToEotIsAskedForAgain)
{
    Open(ProtocolKind::ptXmodemCRC);
    const QByteArray data = TestBytes(200);
    line->StartTransmit(line->WriteFile("send.nc", data));
    ASSERT_TRUE(line->pty.Write(xm::CrcRequest));
    QByteArray got;
    for (int block = 1; block <= 2; ++block) {
        const QByteArray frame = Take(133);
        ASSERT_EQ(frame.size(), 133) << "block " << block;
        EXPECT_EQ(uint8_t(frame[1]), block);
        got += frame.mid(3, 128);
        ASSERT_TRUE(line->pty.Write(xm::ACK));
    }
    ASSERT_EQ(Take(1).toHex(), QByteArray(1, xm::EOT).toHex());
    // Our ACK is lost on the line: after a block's wait the sender asks again.
    Ticks(kBlockWait);
    ASSERT_EQ(Take(1).toHex(), QByteArray(1, xm::EOT).toHex()) << "no second EOT";
    ASSERT_TRUE(line->pty.Write(xm::ACK));
    ASSERT_TRUE(line->WaitFinish(20000));
    EXPECT_EQ(*line->finishCode, ProtocolError::ecOK);
    EXPECT_EQ(line->protocol.ProtocolStatus(), ProtocolStatus::psEndFile);
    EXPECT_EQ(got, PaddedTo128(data));
}

TEST_F(LineFaults, EotNeverAnsweredGivesUpAtTheErrorLimit)
{
    Open(ProtocolKind::ptXmodemCRC);
    line->StartTransmit(line->WriteFile("empty.nc", QByteArray()));
    ASSERT_TRUE(line->pty.Write(xm::CrcRequest));
    int eots = 0;
    // The first EOT goes at once, then one after each silent block wait.
    for (int wait = 0; wait < 12 && !line->finishCode; ++wait) {
        if (wait > 0)
            Ticks(kBlockWait);
        const QByteArray c = Take(1);
        if (c != QByteArray(1, xm::EOT))
            break;
        ++eots;
        line->WaitFinish(50);
    }
    ASSERT_TRUE(line->WaitFinish(20000));
    EXPECT_EQ(*line->finishCode, ProtocolError::ecTooManyErrors);
    EXPECT_EQ(eots, 7) << "the first EOT and one after each of six silent waits";
}

// --- a sender that starts late -----------------------------------------------------------------

TEST_F(LineFaults, HandshakeIsOfferedUntilTheSenderStarts)
{
    if (!LrzszPeer::Available("sx"))
        GTEST_SKIP() << "lrzsz is not installed";
    Open(ProtocolKind::ptXmodemCRC);
    line->StartReceive(line->Path("upload.tmp"));
    // Twenty waits of ten seconds: well past the ten after which a receive used to give up.
    QByteArray offers = Take(1);
    for (int wait = 1; wait <= 20; ++wait) {
        Ticks(kHandshakeWait);
        offers += Take(1);
        ASSERT_FALSE(line->finishCode.has_value()) << "gave up after wait " << wait;
    }
    EXPECT_EQ(offers, QByteArray("CCCC") + QByteArray(17, xm::NAK));

    // The operator starts the punch; our next offer gets it going.
    const QByteArray data = TestBytes(3000, 5);
    line->WriteFile("machine.nc", data);
    line->pty.Discard();
    LrzszPeer sx;
    ASSERT_TRUE(sx.Start("sx", {"-q", "-b", "machine.nc"}, line->pty.Master(), line->dir.path()));
    Ticks(kHandshakeWait);
    ASSERT_TRUE(line->WaitFinish(60000)) << sx.ErrorOutput().toStdString();
    ASSERT_TRUE(sx.WaitExit(10000));
    EXPECT_EQ(*line->finishCode, ProtocolError::ecOK);
    EXPECT_EQ(sx.ExitCode(), 0) << sx.ErrorOutput().toStdString();
    EXPECT_EQ(line->ReadFile("upload.tmp"), PaddedTo128(data));
}

TEST_F(LineFaults, ResetEndsTheOfferedHandshake)
{
    Open(ProtocolKind::ptXmodem1K);
    line->StartReceive(line->Path("upload.tmp"));
    ASSERT_EQ(Take(1), "C");
    for (int wait = 1; wait <= 15; ++wait) {
        Ticks(kHandshakeWait);
        ASSERT_EQ(Take(1).size(), 1) << "wait " << wait;
    }
    line->protocol.CancelProtocol();
    EXPECT_EQ(Take(6).toHex(), kCancelSequence.toHex());
    ASSERT_TRUE(line->WaitFinish(20000));
    EXPECT_EQ(*line->finishCode, ProtocolError::ecCancelRequested);
}

} // namespace
} // namespace tessel::test
