// Block checks, codes and texts, and the frame's status bookkeeping.
#include "tessel/protocol/BlockCheck.h"
#include "tessel/protocol/ProtocolCodes.h"
#include "tessel/protocol/ProtocolFrame.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace tessel {
namespace {

TEST(BlockCheck, CrcIsXmodemCrc16)
{
    // The table's entry 1 is the polynomial itself.
    EXPECT_EQ(UpdateCrc(0, 0x0100), 0x1021);
    EXPECT_EQ(BlockCrc("123456789", 9), 0x31C3);   // the standard check value
    EXPECT_EQ(BlockCrc("", 0), 0x0000);
    const char high[] = {'\x80', '\xFF'};
    uint16_t crc = 0;
    for (char c : high)
        crc = UpdateCrc(static_cast<uint8_t>(c), crc);
    crc = UpdateCrc(0, UpdateCrc(0, crc));
    EXPECT_EQ(BlockCrc(high, 2), crc);
}

TEST(BlockCheck, ChecksumIsLowByteOfSum)
{
    EXPECT_EQ(BlockChecksum("\x01\x02\x03", 3), 6);
    const std::vector<char> block(128, '\xFF');   // 128 * 255 = 0x7F80
    EXPECT_EQ(BlockChecksum(block.data(), 128), 0x80);
    EXPECT_EQ(UpdateChecksum(0xFF, 0x100), 0x1FFu);
}

TEST(ProtocolCodes, TextsByMagnitude)
{
    struct Case { int code; const char* text; };
    const Case cases[] = {
        {ProtocolError::ecCancelRequested, "Cancel requested"},
        {ProtocolStatus::psCancelRequested, "Cancel requested"},
        {ProtocolStatus::psEndFile, "At end of file"},
        {ProtocolStatus::psCantWriteFile, "File skipped "},
        {ProtocolError::ecFileNotFound, "File not found"},
        {ProtocolError::ecDiskFull, "Disk is full"},
        {6012, "Cant write file"},   // the sign is ignored
        {ProtocolError::ecBadProtocolFunction, "Function not supported by protocol"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProtocolCodeText(c.code).toStdString(), c.text) << c.code;
}

TEST(ProtocolCodes, UnknownCodeTakesSystemMessage)
{
    EXPECT_EQ(ProtocolCodeText(-EACCES).toStdString(), std::string(std::strerror(EACCES)));
    EXPECT_EQ(ProtocolCodeText(-EIO).toStdString(), std::string(std::strerror(EIO)));
    EXPECT_EQ(CleanMessageText("Disk\r\nnot\t\tready  now\x7F").toStdString(), "Disk not ready now ");
}

TEST(ProtocolCodes, ErrnoMapping)
{
    struct Case { int err; int code; };
    const Case cases[] = {
        {0, ProtocolError::ecOK}, {ENOENT, ProtocolError::ecFileNotFound}, {ENOTDIR, ProtocolError::ecPathNotFound}, {ENOSPC, ProtocolError::ecDiskFull},
        {EDQUOT, ProtocolError::ecDiskFull}, {EACCES, -EACCES}, {EISDIR, -EISDIR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrnoToProtocolError(c.err), c.code) << c.err;
}

TEST(ProtocolFrame, FinishCodeFromFinalStatus)
{
    struct Case { int status; int error; int code; };
    const Case cases[] = {
        {ProtocolStatus::psFileRejected, 0, ProtocolError::ecFileRejected},   {ProtocolStatus::psCantWriteFile, 0, ProtocolError::ecCantWriteFile},
        {ProtocolStatus::psTimeout, 0, ProtocolError::ecTimeout},             {ProtocolStatus::psProtocolError, 0, ProtocolError::ecProtocolError},
        {ProtocolStatus::psCancelRequested, 0, ProtocolError::ecCancelRequested}, {ProtocolStatus::psSequenceError, 0, ProtocolError::ecSequenceError},
        {ProtocolStatus::psAbortNoCarrier, 0, ProtocolError::ecAbortNoCarrier},   {ProtocolStatus::psEndFile, 0, ProtocolError::ecOK},
        {ProtocolStatus::psOK, 0, ProtocolError::ecOK},                       {ProtocolStatus::psBlockCheckError, 0, ProtocolError::ecOK},
        {ProtocolStatus::psCancelRequested, ProtocolError::ecTooManyErrors, ProtocolError::ecTooManyErrors},   // a recorded error wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinishCode(c.status, c.error), c.code) << c.status << " " << c.error;
}

TEST(ProtocolFrame, FirstAndLastStatusOptions)
{
    ProtocolData p;
    std::vector<int> options;
    p.statusHook = [&](uint16_t o) { options.push_back(o); };
    ShowFirstStatus(p);   // first report
    ShowFirstStatus(p);   // nested: not the first
    ShowLastStatus(p);
    ShowLastStatus(p);    // the count is back to 0: the last report
    EXPECT_EQ(options, (std::vector<int>{StatusOption::FirstCall, 0, 0, StatusOption::LastCall}));
    EXPECT_EQ(p.inProgress.load(), 0);
    ShowLastStatus(p);    // never below 0
    EXPECT_EQ(p.inProgress.load(), 0);
}

TEST(ProtocolFrame, ResetStatusKeepsLengthWhileInProgress)
{
    ProtocolData p;
    p.fileLength = 500;
    p.bytesRemaining = 400;
    p.bytesTransferred = 100;
    p.status = ProtocolStatus::psTimeout;
    p.error = ProtocolError::ecTimeout;
    p.inProgress = 1;
    ResetStatus(p);
    EXPECT_EQ(p.fileLength.load(), 500);
    EXPECT_EQ(p.bytesTransferred.load(), 0);
    EXPECT_EQ(p.status.load(), ProtocolStatus::psOK);
    EXPECT_EQ(p.error.load(), ProtocolError::ecOK);
    p.inProgress = 0;
    ResetStatus(p);
    EXPECT_EQ(p.fileLength.load(), 0);
    EXPECT_EQ(p.bytesRemaining.load(), 0);
}

TEST(ProtocolFrame, ErrorEventSeesNewCodeBeforeItIsStored)
{
    ProtocolData p;
    p.error = ProtocolError::ecTimeout;
    int seenArgument = 0;
    int seenStored = 0;
    p.errorHook = [&](int code) {
        seenArgument = code;
        seenStored = p.error;
    };
    RecordProtocolError(p, ProtocolError::ecDiskFull);
    EXPECT_EQ(seenArgument, ProtocolError::ecDiskFull);
    EXPECT_EQ(seenStored, ProtocolError::ecTimeout);
    EXPECT_EQ(p.error.load(), ProtocolError::ecDiskFull);
}

TEST(ProtocolFrame, BytesTransferredWithoutPortIsZero)
{
    ProtocolData p;
    p.bytesTransferred = 1000;
    p.fileLength = 3000;
    EXPECT_EQ(GetBytesTransferred(p), 0);
    EXPECT_EQ(GetBytesRemaining(p), 3000);
}

TEST(ProtocolTicks, MillisecondsToWholeTicks)
{
    EXPECT_EQ(MsToTicks(0), 0);
    EXPECT_EQ(MsToTicks(55), 1);
    EXPECT_EQ(MsToTicks(56), 2);
    EXPECT_EQ(MsToTicks(100), 2);
    EXPECT_EQ(MsToTicks(300), 6);
    EXPECT_EQ(SecondsToTicks(10), 182);
}

} // namespace
} // namespace tessel
