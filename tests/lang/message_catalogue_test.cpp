#include "tessel/lang/MessageCatalogue.h"
#include "tessel/lang/MessageTable.h"

#include <gtest/gtest.h>

using namespace tessel;

namespace {

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override { ClearMessageTable(); }
    void TearDown() override { ClearMessageTable(); }
};

TEST_F(Catalogue, EnglishWithoutLanguageFile)
{
    EXPECT_EQ(Text(msg::Ready), "Ready");
    EXPECT_EQ(Text(msg::FileNotFound) + "prog.nc", "File not found: prog.nc");
    EXPECT_EQ(msg::Text(msg::MenuExit), "E&xit");
}

TEST_F(Catalogue, LanguageFileTextReplacesEveryTextOfItsNumber)
{
    LoadLanguageBytes("176,Bereit\n220,Port belegt\n");
    EXPECT_EQ(Text(msg::Ready), "Bereit");
    EXPECT_EQ(Text(msg::PortOpen), "Bereit");
    EXPECT_EQ(Text(msg::PortAlreadyInUse), "Port belegt");
    EXPECT_EQ(Text(msg::PortInUseByOther), "Port belegt");
    EXPECT_EQ(Text(msg::DownloadInProgress), "Download in progress");
}

TEST_F(Catalogue, SharedNumbersAndExactTexts)
{
    EXPECT_EQ(msg::DownloadStoppedPrefix.number, msg::DownloadStopped.number);
    EXPECT_STREQ(msg::DownloadStoppedPrefix.english, "Download stopped ");
    EXPECT_EQ(msg::ConfigDamaged.number, 200);
    EXPECT_EQ(msg::ConfigReadFailed.number, 221);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(msg::TriggerHints[i].number, 350 + i);
}

} // namespace
