// Our XMODEM receive against a scripted sender on the machine's end of the line. Timeouts run
// on the scripted line's clock, moved by hand, never on the wall clock.
#include "XmodemScript.h"

#include "tessel/protocol/ProtocolFrame.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tessel::test {
namespace {

constexpr int kHandshakeWait = 182;
constexpr int kBlockWait = 1092;
const QByteArray kCancelSequence("\x18\x18\x18\x08\x08\x08", 6);

BlockWrite FailingWrite(ProtocolData& p, const char*, uint32_t)
{
    RecordProtocolError(p, ProtocolError::ecDiskFull);
    return BlockWrite::Failed;
}

class ReceiveFaults : public ::testing::Test {
protected:
    void Begin(ProtocolKind type)
    {
        line = std::make_unique<XmodemScript>(type);
        ASSERT_TRUE(line->Ok());
        line->StartReceive(line->Path("upload.tmp"));
        crc = type != ProtocolKind::ptXmodem;
        ASSERT_EQ(line->machine.Read(1), QByteArray(1, crc ? xm::CrcRequest : xm::NAK));
    }
    void SendBlock(int number, const QByteArray& data) { line->machine.Send(MakeBlock(number, data, crc)); }
    void ExpectReply(char c, const char* what = "")
    {
        EXPECT_EQ(line->machine.Read(1).toHex().toStdString(), QByteArray(1, c).toHex().toStdString()) << what;
    }
    void EndWithEot()
    {
        line->machine.Send(xm::EOT);
        ExpectReply(xm::NAK, "first EOT");
        line->machine.Send(xm::EOT);
        ExpectReply(xm::ACK, "second EOT");
    }
    void ExpectFinish(int code, int status)
    {
        ASSERT_TRUE(line->Finished());
        EXPECT_EQ(*line->finishCode, code);
        EXPECT_EQ(line->protocol.ProtocolStatus(), status);
    }
    QByteArray Received() const { return line->ReadFile("upload.tmp"); }

    std::unique_ptr<XmodemScript> line;
    bool crc = true;
};

TEST_F(ReceiveFaults, CorruptedBlockIsRefusedAndTakenWhenItComesAgain)
{
    Begin(ProtocolKind::ptXmodemCRC);
    const QByteArray data = TestBytes(128);
    QByteArray damaged = MakeBlock(1, data, true);
    damaged[40] = char(damaged[40] ^ 0x10);
    line->machine.Send(damaged);
    ExpectReply(xm::NAK, "damaged block");
    SendBlock(1, data);
    ExpectReply(xm::ACK, "block again");
    EndWithEot();
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_EQ(Received(), data);
}

TEST_F(ReceiveFaults, ChecksumBlocksAndBothBlockSizes)
{
    Begin(ProtocolKind::ptXmodem);
    const QByteArray big = TestBytes(1024, 2);
    const QByteArray small = PaddedTo128(TestBytes(100, 3));
    SendBlock(1, big);
    ExpectReply(xm::ACK);
    SendBlock(2, small);
    ExpectReply(xm::ACK);
    EndWithEot();
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_EQ(Received(), big + small);
}

TEST_F(ReceiveFaults, DuplicatedBlockIsAcknowledgedAndNotWritten)
{
    Begin(ProtocolKind::ptXmodem1K);
    const QByteArray one = TestBytes(1024, 4);
    const QByteArray two = TestBytes(128, 5);
    SendBlock(1, one);
    ExpectReply(xm::ACK);
    SendBlock(1, one);   // our ACK was lost on the way
    ExpectReply(xm::ACK, "duplicate");
    SendBlock(2, two);
    ExpectReply(xm::ACK);
    EndWithEot();
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_EQ(Received(), one + two);
}

TEST_F(ReceiveFaults, BlockOutOfSequenceCancels)
{
    Begin(ProtocolKind::ptXmodemCRC);
    SendBlock(1, TestBytes(128));
    ExpectReply(xm::ACK);
    SendBlock(3, TestBytes(128, 2));
    const QByteArray answer = line->machine.ReadAll();
    EXPECT_TRUE(answer.endsWith(kCancelSequence)) << answer.toHex().toStdString();
    ExpectFinish(ProtocolError::ecSequenceError, ProtocolStatus::psSequenceError);
}

TEST_F(ReceiveFaults, WrongComplementCancels)
{
    Begin(ProtocolKind::ptXmodemCRC);
    QByteArray block = MakeBlock(1, TestBytes(128), true);
    block[2] = 0x00;
    line->machine.Send(block);
    const QByteArray answer = line->machine.ReadAll();
    EXPECT_TRUE(answer.endsWith(kCancelSequence)) << answer.toHex().toStdString();
    ExpectFinish(ProtocolError::ecSequenceError, ProtocolStatus::psSequenceError);
}

TEST_F(ReceiveFaults, BlockNumbersWrapFrom255ToZero)
{
    Begin(ProtocolKind::ptXmodemCRC);
    QByteArray expected;
    for (int block = 1; block <= 257; ++block) {
        const QByteArray data = TestBytes(128, block);
        expected += data;
        SendBlock(block & 0xFF, data);   // block 256 goes out as 0, 257 as 1
        ExpectReply(xm::ACK);
        if (HasFailure())
            return;
    }
    EndWithEot();
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_EQ(Received(), expected);
}

// Before the first block the operator may still be walking to the control: the handshake is
// offered for as long as it takes (C four times, then checksum NAKs). Once the sender has
// started, a silent line counts as ever.
TEST_F(ReceiveFaults, SilentSenderIsAskedUntilItStartsThenSilenceCounts)
{
    Begin(ProtocolKind::ptXmodemCRC);   // the first C is already read
    QByteArray asked(1, xm::CrcRequest);
    for (int wait = 1; wait <= 30; ++wait) {
        line->Ticks(kHandshakeWait);
        asked += line->machine.Read(1);
        ASSERT_FALSE(line->Finished()) << "after wait " << wait;
    }
    EXPECT_EQ(asked, QByteArray("CCCC") + QByteArray(27, xm::NAK));

    crc = false;
    const QByteArray data = TestBytes(128);
    SendBlock(1, data);
    ExpectReply(xm::ACK);
    for (int wait = 1; wait <= 5; ++wait) {
        line->Ticks(kBlockWait);
        line->machine.ReadAll();
        ASSERT_FALSE(line->Finished()) << "after silent wait " << wait;
    }
    line->Ticks(kBlockWait);   // the sixth silent wait
    ExpectFinish(ProtocolError::ecTooManyErrors, ProtocolStatus::psProtocolError);
    EXPECT_EQ(Received(), data);
}

TEST_F(ReceiveFaults, SenderCancelIsNotTakenForAnEnd)
{
    Begin(ProtocolKind::ptXmodemCRC);
    SendBlock(1, TestBytes(128));
    ExpectReply(xm::ACK);
    line->machine.Send(QByteArray(3, xm::CAN));
    EXPECT_EQ(line->machine.Read(6), kCancelSequence);
    // A cancelled upload must never look complete to the caller who saves it.
    ExpectFinish(ProtocolError::ecCancelRequested, ProtocolStatus::psCancelRequested);
}

TEST_F(ReceiveFaults, EotFollowedBySilenceIsAccepted)
{
    Begin(ProtocolKind::ptXmodemCRC);
    SendBlock(1, TestBytes(128));
    ExpectReply(xm::ACK);
    line->machine.Send(xm::EOT);
    ExpectReply(xm::NAK);
    line->Ticks(kBlockWait);
    ExpectReply(xm::ACK, "after the block wait");
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
}

TEST_F(ReceiveFaults, StalledBlockIsRefusedAfterTheBlockWait)
{
    Begin(ProtocolKind::ptXmodemCRC);
    const QByteArray data = TestBytes(128);
    line->machine.Send(MakeBlock(1, data, true).left(50));
    ASSERT_TRUE(line->InState(XmodemReceiveState::rxCollectBlock));
    line->Ticks(kBlockWait);
    ExpectReply(xm::NAK, "timeout inside a block");
    SendBlock(1, data);
    ExpectReply(xm::ACK);
    EndWithEot();
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_EQ(Received(), data);
}

TEST_F(ReceiveFaults, CancelSendsTheCancelSequence)
{
    Begin(ProtocolKind::ptXmodem1K);
    line->protocol.CancelProtocol();
    EXPECT_EQ(line->machine.Read(6), kCancelSequence);
    ExpectFinish(ProtocolError::ecCancelRequested, ProtocolStatus::psCancelRequested);
}

TEST_F(ReceiveFaults, EmptyFileNameIsRefused)
{
    line = std::make_unique<XmodemScript>(ProtocolKind::ptXmodemCRC);
    ASSERT_TRUE(line->Ok());
    line->StartReceive(QString());
    ASSERT_TRUE(line->Finished());
    EXPECT_EQ(*line->finishCode, ProtocolError::ecNoFilename);
}

TEST_F(ReceiveFaults, WriteFailureCancelsWithItsCode)
{
    line = std::make_unique<XmodemScript>(ProtocolKind::ptXmodemCRC);
    ASSERT_TRUE(line->Ok());
    line->protocol.Data().writeProtocolBlock = FailingWrite;
    line->StartReceive(line->Path("upload.tmp"));
    ASSERT_EQ(line->machine.Read(1), QByteArray(1, xm::CrcRequest));
    SendBlock(1, TestBytes(128));
    EXPECT_TRUE(line->machine.ReadAll().endsWith(kCancelSequence));
    ExpectFinish(ProtocolError::ecDiskFull, ProtocolStatus::psOK);
}

TEST_F(ReceiveFaults, ExistingFileWithWriteFailIsNotOverwritten)
{
    line = std::make_unique<XmodemScript>(ProtocolKind::ptXmodemCRC);
    ASSERT_TRUE(line->Ok());
    line->protocol.SetWriteFailAction(WriteFailRule::wfWriteFail);
    line->WriteFile("upload.tmp", "keep me");
    line->StartReceive(line->Path("upload.tmp"));
    EXPECT_EQ(line->machine.Read(6), kCancelSequence);
    ExpectFinish(ProtocolError::ecCantWriteFile, ProtocolStatus::psCantWriteFile);
    EXPECT_EQ(Received(), QByteArray("keep me"));
}

TEST_F(ReceiveFaults, RefusedFileFinishesAsRejected)
{
    line = std::make_unique<XmodemScript>(ProtocolKind::ptXmodemCRC);
    ASSERT_TRUE(line->Ok());
    line->protocol.OnProtocolAccept = [](bool& accept, QString&) { accept = false; };
    line->StartReceive(line->Path("upload.tmp"));
    EXPECT_EQ(line->machine.Read(6), kCancelSequence);
    ExpectFinish(ProtocolError::ecFileRejected, ProtocolStatus::psFileRejected);
    EXPECT_FALSE(QFile::exists(line->Path("upload.tmp")));
}

} // namespace
} // namespace tessel::test
