// How a protocol transfer's finish event is told to the operator: both tables, row by row.

#include "tessel/transfer/FinishOutcome.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

constexpr auto D = TransferDirection::Download;
constexpr auto U = TransferDirection::Upload;

struct Row {
    const char* name;
    FinishInput in;
    FinishText text;
    FinishNext next;
};

TEST(FinishOutcome, DownloadTable)
{
    const Row rows[] = {
        {"ascii timeout", {D, ProtocolError::ecTimeout, ProtocolStatus::psOK, false}, FinishText::DownloadFatalTimeout, FinishNext::Nothing},
        {"xmodem no handshake", {D, ProtocolError::ecTimeout, ProtocolStatus::psProtocolHandshake, true}, FinishText::UnableToHandshake, FinishNext::Nothing},
        {"ascii timeout in handshake", {D, ProtocolError::ecTimeout, ProtocolStatus::psProtocolHandshake, false}, FinishText::DownloadFatalTimeout, FinishNext::Nothing},
        {"xmodem timeout later", {D, ProtocolError::ecTimeout, ProtocolStatus::psOK, true}, FinishText::DownloadFatalTimeout, FinishNext::Nothing},
        {"cancelled", {D, ProtocolError::ecCancelRequested, ProtocolStatus::psOK, true}, FinishText::DownloadCancelled, FinishNext::Nothing},
        {"other error", {D, -6008, ProtocolStatus::psOK, true}, FinishText::DownloadStoppedError, FinishNext::Nothing},
        {"end of file", {D, 0, ProtocolStatus::psEndFile, true}, FinishText::DownloadComplete, FinishNext::EndHandshake},
        {"status timeout", {D, 0, ProtocolStatus::psTimeout, false}, FinishText::DownloadTimeout, FinishNext::Nothing},
        {"other status", {D, 0, ProtocolStatus::psOK, false}, FinishText::DownloadStopped, FinishNext::Nothing},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const FinishOutcome out = FinishOutcomeFor(r.in);
        EXPECT_EQ(out.text, r.text);
        EXPECT_EQ(out.next, r.next);
        EXPECT_EQ(out.appendErrorText, r.text == FinishText::DownloadStoppedError);
        EXPECT_EQ(out.progressToZero,
                  r.text == FinishText::DownloadCancelled || r.text == FinishText::DownloadComplete);
        EXPECT_FALSE(out.showBytesTransferred);
    }
}

TEST(FinishOutcome, UploadTable)
{
    const Row rows[] = {
        {"timeout", {U, ProtocolError::ecTimeout, ProtocolStatus::psOK, false}, FinishText::UploadFatalTimeout, FinishNext::Nothing},
        {"cancelled", {U, ProtocolError::ecCancelRequested, ProtocolStatus::psOK, false}, FinishText::UploadCancelled, FinishNext::Nothing},
        {"other error", {U, -101, ProtocolStatus::psOK, true}, FinishText::UploadStoppedError, FinishNext::Nothing},
        {"xmodem end", {U, 0, ProtocolStatus::psEndFile, true}, FinishText::UploadComplete, FinishNext::SaveUpload},
        {"status timeout", {U, 0, ProtocolStatus::psTimeout, false}, FinishText::UploadTimeout, FinishNext::Nothing},
        {"end string seen", {U, 0, ProtocolStatus::psOK, false, true}, FinishText::EndOfDataSaved, FinishNext::SaveUpload},
        {"silence", {U, 0, ProtocolStatus::psOK, false, false}, FinishText::SenderStopped, FinishNext::AwaitStop},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const FinishOutcome out = FinishOutcomeFor(r.in);
        EXPECT_EQ(out.text, r.text);
        EXPECT_EQ(out.next, r.next);
        EXPECT_EQ(out.appendErrorText, r.text == FinishText::UploadStoppedError);
    }
}

TEST(FinishOutcome, UploadFiguresAndFill)
{
    const FinishOutcome xmodem = FinishOutcomeFor({U, 0, ProtocolStatus::psEndFile, true});
    EXPECT_TRUE(xmodem.removeXmodemFill);
    EXPECT_TRUE(xmodem.progressToZero);

    const FinishOutcome seen = FinishOutcomeFor({U, 0, ProtocolStatus::psOK, false, true});
    EXPECT_TRUE(seen.emptyCharsTotal);
    EXPECT_TRUE(seen.showBytesTransferred);
    EXPECT_FALSE(seen.removeXmodemFill);

    EXPECT_TRUE(FinishOutcomeFor({U, 0, ProtocolStatus::psTimeout, false}).showBytesTransferred);
    EXPECT_TRUE(FinishOutcomeFor({U, 0, ProtocolStatus::psOK, false, false}).showBytesTransferred);
    EXPECT_TRUE(FinishOutcomeFor({U, ProtocolError::ecCancelRequested, ProtocolStatus::psOK, false}).progressToZero);
}

TEST(FinishOutcome, NoDirectionShowsNothing)
{
    EXPECT_FALSE(FinishOutcomeFor({TransferDirection::None, 0, ProtocolStatus::psEndFile, false}).shown);
}

} // namespace
