// Our XMODEM transmit against a scripted receiver on the machine's end of the line. Timeouts
// run on the scripted line's clock, moved by hand, never on the wall clock.
#include "XmodemScript.h"

#include "tessel/protocol/BlockCheck.h"
#include "tessel/protocol/ProtocolFiles.h"
#include "tessel/protocol/ProtocolFrame.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

// Ticks the transmitter waits for a handshake request; with a retry count of 3 the timeout test
// expects two such waits to pass quietly and the third to end the transfer with ecTimeout.
constexpr int kHandshakeWait = 182;
// Ticks the transmitter waits for a block reply before sending the block again: the lost-ACK test
// sees nothing one tick before this count and the whole block again at it.
constexpr int kBlockWait = 1092;
// The six bytes the transmitter writes when it gives up or is cancelled; tests compare them as a
// whole with Read(6).
const QByteArray kCancelSequence("\x18\x18\x18\x08\x08\x08", 6);

// A disk that fails after a number of good reads.
int goodReads = 0;
// Passes the first goodReads calls on to ReadProtocolBlock, then records -EIO on the protocol and
// reports success with a zero size; the read-failure test expects the cancel sequence for this,
// never EOT.
bool FailingRead(ProtocolData& p, char* block, uint32_t& size)
{
    // Post-decrement: with goodReads = 1 the first call reads and every later call fails; the
    // counter is global, so a test must set it before it hooks this function in.
    if (goodReads-- > 0)
        return ReadProtocolBlock(p, block, size);
    RecordProtocolError(p, -EIO);
    size = 0;
    return true;
}

// Three header bytes (start byte, block number, its complement) plus the data plus two CRC bytes
// or one checksum byte: 128 bytes with CRC make 133, 1024 with a checksum make 1028.
int FrameLength(int dataLength, bool crc) { return 3 + dataLength + (crc ? 2 : 1); }

class TransmitFaults : public ::testing::Test {
protected:
    // Makes a fresh script for each test, keeps the data for later comparison with what the blocks
    // carry, and requires the engine to be waiting for the receiver's handshake.
    void Begin(ProtocolKind type, const QByteArray& data)
    {
        line = std::make_unique<XmodemScript>(type);
        ASSERT_TRUE(line->Ok());
        sent = data;
        line->StartTransmit(line->WriteFile("send.nc", data));
        ASSERT_TRUE(line->InState(XmodemTransmitState::txHandshake));
    }
    // Reads one block frame, checks its frame bytes, and returns its data.
    QByteArray ReadBlock(int number, int dataLength, bool crc)
    {
        // Reads exactly one frame's length; on a short read it returns empty data so the checks
        // below never index past the end.
        const QByteArray frame = line->machine.Read(FrameLength(dataLength, crc));
        EXPECT_EQ(frame.size(), FrameLength(dataLength, crc));
        if (frame.size() != FrameLength(dataLength, crc))
            return {};
        // STX starts a 1024-byte block and SOH a 128-byte one.
        EXPECT_EQ(frame[0], dataLength == 1024 ? xm::STX : xm::SOH);
        // Only the low byte of the number goes on the line, so block 256 is sent as 0 with
        // complement 0xFF.
        EXPECT_EQ(uint8_t(frame[1]), uint8_t(number & 0xFF));
        EXPECT_EQ(uint8_t(frame[2]), uint8_t(~number & 0xFF));
        const QByteArray data = frame.mid(3, dataLength);
        if (crc) {
            // The CRC goes high byte first, then low byte.
            const uint16_t c = BlockCrc(data.constData(), uint32_t(dataLength));
            EXPECT_EQ(uint8_t(frame[3 + dataLength]), uint8_t(c >> 8));
            EXPECT_EQ(uint8_t(frame[4 + dataLength]), uint8_t(c & 0xFF));
        } else {
            EXPECT_EQ(uint8_t(frame[3 + dataLength]), BlockChecksum(data.constData(), uint32_t(dataLength)));
        }
        return data;
    }
    // Compares as a hex string so that a failure shows exactly which stray bytes were sent.
    void ExpectQuiet() { EXPECT_EQ(line->machine.ReadAll().toHex().toStdString(), ""); }
    // Asserts Finished first, because finishCode is only dereferenced once the transfer has ended.
    void ExpectFinish(int code, int status)
    {
        ASSERT_TRUE(line->Finished());
        EXPECT_EQ(*line->finishCode, code);
        EXPECT_EQ(line->protocol.ProtocolStatus(), status);
    }

    std::unique_ptr<XmodemScript> line;
    QByteArray sent;
};

// 200 bytes: block 1 carries 128, block 2 the last 72 followed by 56 fill bytes of 0x1A; the plain
// checksum type is switched to ptXmodemCRC because the receiver asked for CRC.
TEST_F(TransmitFaults, ShortLastBlockIsFilledAndEotIsAcknowledged)
{
    Begin(ProtocolKind::ptXmodem, TestBytes(200));
    line->machine.Send(xm::CrcRequest);   // the receiver's answer decides: CRC-16 for a checksum type
    const QByteArray first = ReadBlock(1, 128, true);
    line->machine.Send(xm::ACK);
    const QByteArray second = ReadBlock(2, 128, true);
    EXPECT_EQ(first + second.left(72), sent);
    EXPECT_EQ(second.mid(72), QByteArray(56, 0x1A));
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_EQ(line->protocol.Data().protocolType.load(), ProtocolKind::ptXmodemCRC);
}

// With no data there is no block: EOT follows the handshake straight away.
TEST_F(TransmitFaults, EmptyFileSendsEotAtOnce)
{
    Begin(ProtocolKind::ptXmodem1K, QByteArray());
    line->machine.Send(xm::CrcRequest);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
}

// A NAK brings back the same block with the same number, and TotalErrors counts it once.
TEST_F(TransmitFaults, NakedBlockIsSentAgain)
{
    Begin(ProtocolKind::ptXmodemCRC, TestBytes(200));
    line->machine.Send(xm::CrcRequest);
    const QByteArray first = ReadBlock(1, 128, true);
    line->machine.Send(xm::NAK);   // the receiver saw a bad check
    EXPECT_EQ(ReadBlock(1, 128, true), first);
    line->machine.Send(xm::ACK);
    ReadBlock(2, 128, true);
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_EQ(line->protocol.TotalErrors(), 1u);
}

// 100 bytes fit one block; silence after it leads to a resend after kBlockWait ticks, without a
// NAK and without counting a block error.
TEST_F(TransmitFaults, LostAckSendsTheBlockAgainAfterTheBlockWait)
{
    Begin(ProtocolKind::ptXmodemCRC, TestBytes(100));
    line->machine.Send(xm::CrcRequest);
    const QByteArray first = ReadBlock(1, 128, true);
    ASSERT_TRUE(line->InState(XmodemTransmitState::txReplyPending));
    line->Ticks(kBlockWait - 1);
    ExpectQuiet();
    line->Ticks(1);
    EXPECT_EQ(ReadBlock(1, 128, true), first);
    EXPECT_EQ(line->protocol.BlockErrors(), 0u);   // a silent receiver is no block error
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
}

// For a 1K transfer, 30 seconds of ticks without a reply bring no resend, no state change and no
// recorded error code; the ACK that follows is enough to carry on.
TEST_F(TransmitFaults, ReceiverStoringForThirtySecondsIsNoError)
{
    Begin(ProtocolKind::ptXmodem1K, TestBytes(2000));
    line->machine.Send(xm::CrcRequest);
    const QByteArray first = ReadBlock(1, 1024, true);
    ASSERT_TRUE(line->InState(XmodemTransmitState::txReplyPending));
    line->Ticks(SecondsToTicks(30));
    ExpectQuiet();
    // Still waiting for the first block's reply, not in another state.
    EXPECT_EQ(line->Engine().TransmitState(), XmodemTransmitState::txReplyPending);
    line->machine.Send(xm::ACK);
    const QByteArray second = ReadBlock(2, 1024, true);
    EXPECT_EQ((first + second).left(2000), sent);
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_TRUE(line->errorCodes.empty());
}

// A CAN in place of the handshake request ends the transfer before any block is written.
TEST_F(TransmitFaults, CanAsHandshakeCancels)
{
    Begin(ProtocolKind::ptXmodemCRC, TestBytes(300));
    line->machine.Send(xm::CAN);
    ExpectFinish(ProtocolError::ecCancelRequested, ProtocolStatus::psCancelRequested);
    ExpectQuiet();   // not a single block went out
}

TEST_F(TransmitFaults, CanAsBlockReplyCancels)
{
    Begin(ProtocolKind::ptXmodemCRC, TestBytes(300));
    line->machine.Send(xm::CrcRequest);
    ReadBlock(1, 128, true);
    line->machine.Send(xm::CAN);
    ExpectFinish(ProtocolError::ecCancelRequested, ProtocolStatus::psCancelRequested);
}

// A CAN in place of the ACK to EOT still cancels, even though all data was acknowledged.
TEST_F(TransmitFaults, CanAsEotReplyCancels)
{
    Begin(ProtocolKind::ptXmodem, TestBytes(10));
    line->machine.Send(xm::NAK);
    ReadBlock(1, 128, false);
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::CAN);
    ExpectFinish(ProtocolError::ecCancelRequested, ProtocolStatus::psCancelRequested);
}

// Two NAKs to EOT are tolerated; the third EOT's ACK ends the transfer normally.
TEST_F(TransmitFaults, TwoNaksToEotThenAckEndsWell)
{
    Begin(ProtocolKind::ptXmodem, TestBytes(10));
    line->machine.Send(xm::NAK);
    ReadBlock(1, 128, false);
    line->machine.Send(xm::ACK);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT)) << "EOT " << i + 1;
        line->machine.Send(xm::NAK);
    }
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT)) << "EOT 3";
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
}

// The third NAK to EOT makes the transmitter give up: it writes the cancel sequence and finishes
// with ecTooManyErrors while the status stays psOK.
TEST_F(TransmitFaults, ThirdNakToEotGivesUpWithTheCancelSequence)
{
    Begin(ProtocolKind::ptXmodem, TestBytes(10));
    line->machine.Send(xm::NAK);
    ReadBlock(1, 128, false);
    line->machine.Send(xm::ACK);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
        line->machine.Send(xm::NAK);
    }
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::NAK);
    EXPECT_EQ(line->machine.Read(6), kCancelSequence);
    ExpectFinish(ProtocolError::ecTooManyErrors, ProtocolStatus::psOK);
}

// Each unexpected byte after EOT counts as one error and brings another EOT; after six of them the
// seventh EOT is the last, and TotalErrors is 6.
TEST_F(TransmitFaults, SixWrongRepliesToEotGiveUp)
{
    Begin(ProtocolKind::ptXmodem, TestBytes(10));
    line->machine.Send(xm::NAK);
    ReadBlock(1, 128, false);
    line->machine.Send(xm::ACK);
    for (int eot = 1; eot <= 6; ++eot) {
        EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT)) << "EOT " << eot;
        line->machine.Send('?');   // line noise where the ACK should be
    }
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT)) << "EOT 7";
    ExpectFinish(ProtocolError::ecTooManyErrors, ProtocolStatus::psOK);
    EXPECT_EQ(line->protocol.TotalErrors(), 6u);
}

// 257 blocks of 128 bytes (32896 bytes) go past block 255, so the number on the line wraps.
TEST_F(TransmitFaults, BlockNumbersWrapFrom255ToZero)
{
    Begin(ProtocolKind::ptXmodemCRC, TestBytes(257 * 128));
    line->machine.Send(xm::CrcRequest);
    QByteArray got;
    for (int block = 1; block <= 257; ++block) {
        // ReadBlock checks the number on the line: block 256 goes out as 0, 257 as 1.
        got += ReadBlock(block, 128, true);
        // Stops at the first mismatch so the rest of the 257 blocks neither pile up failures nor
        // get ACKs in a wrong state.
        if (HasFailure())
            return;
        line->machine.Send(xm::ACK);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
}

// A 100-byte file needs a single short block; after it is NAKed six times no seventh copy goes
// out, only the cancel sequence, with status psBlockCheckError.
TEST_F(TransmitFaults, SixthRefusalOfAShortBlockGivesUp)
{
    Begin(ProtocolKind::ptXmodemCRC, TestBytes(100));
    line->machine.Send(xm::CrcRequest);
    for (int copy = 1; copy <= 6; ++copy) {
        ReadBlock(1, 128, true);
        line->machine.Send(xm::NAK);
    }
    EXPECT_EQ(line->machine.Read(6), kCancelSequence);
    ExpectFinish(ProtocolError::ecTooManyErrors, ProtocolStatus::psBlockCheckError);
}

// 1500 bytes: the 1024-byte block 1 is NAKed six times, then the whole file goes again from byte 0
// as 12 blocks of 128 (11 full, the 12th holding 92 bytes plus fill).
TEST_F(TransmitFaults, RefusedOneKBlocksFallBackToShortBlocksForThisTransferOnly)
{
    Begin(ProtocolKind::ptXmodem1K, TestBytes(1500));
    line->machine.Send(xm::CrcRequest);
    const QByteArray first = ReadBlock(1, 1024, true);
    for (int copy = 2; copy <= 6; ++copy) {
        line->machine.Send(xm::NAK);
        EXPECT_EQ(ReadBlock(1, 1024, true), first);
    }
    // This sixth NAK makes the 1K transfer drop to short blocks, where the sixth NAK of a short
    // block ends the transfer instead.
    line->machine.Send(xm::NAK);
    // The rest of the file goes in 128-byte blocks from the first byte not acknowledged.
    QByteArray got;
    for (int block = 1; block <= 12; ++block) {
        got += ReadBlock(block, 128, true);
        if (HasFailure())
            return;
        line->machine.Send(xm::ACK);
    }
    // PaddedTo128 pads the 1500 sent bytes to 1536, the 12 blocks' worth.
    EXPECT_EQ(got, PaddedTo128(sent));
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);

    // The next transfer starts again from the type's own 1K blocks.
    line->StartTransmit(line->WriteFile("next.nc", TestBytes(1024, 9)));
    ASSERT_TRUE(line->InState(XmodemTransmitState::txHandshake));
    line->machine.Send(xm::CrcRequest);
    // A new transfer goes back to a 1024-byte block.
    EXPECT_EQ(ReadBlock(1, 1024, true), TestBytes(1024, 9));
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
}

// A NAK handshake on a 1K type keeps the 1024-byte blocks but uses a one-byte checksum; the 1025
// bytes take two blocks, and the type afterwards is ptXmodem.
TEST_F(TransmitFaults, OneKAnsweredWithNakSendsOneKBlocksWithChecksums)
{
    Begin(ProtocolKind::ptXmodem1K, TestBytes(1025));
    line->machine.Send(xm::NAK);
    const QByteArray first = ReadBlock(1, 1024, false);
    line->machine.Send(xm::ACK);
    const QByteArray second = ReadBlock(2, 1024, false);
    EXPECT_EQ((first + second).left(1025), sent);
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
    EXPECT_EQ(line->protocol.Data().protocolType.load(), ProtocolKind::ptXmodem);
}

TEST_F(TransmitFaults, NoHandshakeWithinTheRetriesTimesOut)
{
    // Built by hand instead of with Begin so that the retry count can be set before the transmit
    // starts.
    line = std::make_unique<XmodemScript>(ProtocolKind::ptXmodemCRC);
    ASSERT_TRUE(line->Ok());
    line->protocol.SetHandshakeRetry(3);
    line->StartTransmit(line->WriteFile("send.nc", TestBytes(10)));
    ASSERT_TRUE(line->InState(XmodemTransmitState::txHandshake));
    for (int wait = 1; wait <= 2; ++wait) {
        line->Ticks(kHandshakeWait);
        EXPECT_FALSE(line->Finished()) << "after wait " << wait;
    }
    line->Ticks(kHandshakeWait);
    // Ends in the handshake status and writes nothing, not even the cancel sequence.
    ExpectFinish(ProtocolError::ecTimeout, ProtocolStatus::psProtocolHandshake);
    ExpectQuiet();
}

// CancelProtocol while waiting for a block reply writes the cancel sequence before finishing.
TEST_F(TransmitFaults, CancelSendsTheCancelSequence)
{
    Begin(ProtocolKind::ptXmodemCRC, TestBytes(1000));
    line->machine.Send(xm::CrcRequest);
    ReadBlock(1, 128, true);
    ASSERT_TRUE(line->InState(XmodemTransmitState::txReplyPending));
    line->protocol.CancelProtocol();
    EXPECT_EQ(line->machine.Read(6), kCancelSequence);
    ExpectFinish(ProtocolError::ecCancelRequested, ProtocolStatus::psCancelRequested);
}

// After the streaming request three 1024-byte blocks go out back to back for 3000 bytes, and the
// type becomes ptXmodem1KG.
TEST_F(TransmitFaults, StreamingReceiverGetsBlocksWithoutReplies)
{
    Begin(ProtocolKind::ptXmodem1K, TestBytes(3000));
    line->machine.Send(xm::StreamRequest);
    QByteArray got;
    for (int block = 1; block <= 3; ++block)
        got += ReadBlock(block, 1024, true);   // no ACK between the blocks
    EXPECT_EQ(got.left(3000), sent);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    EXPECT_EQ(line->protocol.Data().protocolType.load(), ProtocolKind::ptXmodem1KG);
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);

    // The streaming handshake does not carry into the next transfer: blocks wait for ACK again.
    line->StartTransmit(line->WriteFile("next.nc", TestBytes(2048, 5)));
    ASSERT_TRUE(line->InState(XmodemTransmitState::txHandshake));
    line->machine.Send(xm::CrcRequest);
    ReadBlock(1, 1024, true);
    // Quiet after block 1 shows the transmitter is again waiting for an ACK.
    ExpectQuiet();
    line->machine.Send(xm::ACK);
    ReadBlock(2, 1024, true);
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(1), QByteArray(1, xm::EOT));
    line->machine.Send(xm::ACK);
    ExpectFinish(ProtocolError::ecOK, ProtocolStatus::psEndFile);
}

// 100000 bytes keep the stream far from its end, so only the CAN can stop it.
TEST_F(TransmitFaults, CancelWhileStreamingStops)
{
    Begin(ProtocolKind::ptXmodem1KG, TestBytes(100000));
    line->machine.Send(xm::StreamRequest);
    ReadBlock(1, 1024, true);
    line->machine.Send(xm::CAN);
    ExpectFinish(ProtocolError::ecCancelRequested, ProtocolStatus::psCancelRequested);
}

// goodReads = 1 lets block 1 be read, and the second read fails; the transfer ends with the cancel
// sequence, finish code -EIO and -EIO as the only recorded error.
TEST_F(TransmitFaults, ReadFailureIsNeverTakenForTheEndOfTheFile)
{
    line = std::make_unique<XmodemScript>(ProtocolKind::ptXmodemCRC);
    ASSERT_TRUE(line->Ok());
    goodReads = 1;
    line->protocol.Data().readProtocolBlock = FailingRead;
    line->StartTransmit(line->WriteFile("send.nc", TestBytes(1000)));
    ASSERT_TRUE(line->InState(XmodemTransmitState::txHandshake));
    line->machine.Send(xm::CrcRequest);
    ReadBlock(1, 128, true);
    line->machine.Send(xm::ACK);
    EXPECT_EQ(line->machine.Read(6), kCancelSequence);   // no EOT: the receiver must not keep half a file
    ASSERT_TRUE(line->Finished());
    EXPECT_EQ(*line->finishCode, -EIO);
    EXPECT_EQ(line->errorCodes, std::vector<int>{-EIO});
}

// SetProtocolType refuses an output buffer one byte smaller than XmodemEngine::kMinOutSize and
// accepts exactly that size; the block wait then reaches the engine, and the engine rejects the
// ASCII EOF setting.
TEST(XmodemSelection, NeedsRoomForAWholeOneKBlock)
{
    ScriptedLine machine;
    machine.SetBufferSizes(8192, XmodemEngine::kMinOutSize - 1);
    ProtocolComponent protocol;
    protocol.SetLine(&machine);
    EXPECT_EQ(protocol.SetProtocolType(ProtocolKind::ptXmodemCRC), ProtocolError::ecOutputBufferTooSmall);
    machine.SetBufferSizes(8192, XmodemEngine::kMinOutSize);
    EXPECT_EQ(protocol.SetProtocolType(ProtocolKind::ptXmodemCRC), ProtocolError::ecOK);
    protocol.SetXYmodemBlockWait(500);
    EXPECT_EQ(static_cast<XmodemEngine*>(protocol.Engine())->BlockWait(), 500);
    EXPECT_EQ(protocol.Engine()->SetSetting(protocol.Data(), EngineSetting::AsciiEOFTimeout, 5), ProtocolError::ecBadProtocolFunction);
}

} // namespace
} // namespace tessel::test
