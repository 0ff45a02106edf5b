#include "tessel/lang/MessageTable.h"
#include "tessel/platform/widgets/ControlText.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tessel;

class ControlTextTest : public ::testing::Test {
protected:
    void SetUp() override { ClearMessageTable(); }
    void TearDown() override { ClearMessageTable(); }
};

TEST_F(ControlTextTest, EnglishWithoutALanguageFile)
{
    QLabel label;
    SetControlText(&label, "Ready", 176);
    EXPECT_EQ(label.text(), "Ready");
    SetControlText(&label, msg::DownloadInProgress);
    EXPECT_EQ(label.text(), "Download in progress");
}

TEST_F(ControlTextTest, LanguageTextReplacesEveryKindOfControl)
{
    LoadLanguageBytes("13,Verbinden\r\n250,&Datei\r\n251,&Beenden\r\n176,Bereit\r\n54,Durchsuchen\r\n"
                      "285,Herunterladen\r\n337,Über Tessel\r\n");
    QPushButton button("Connect");
    QMenu menu("&File");
    QAction action("E&xit");
    QLabel label;
    QGroupBox group("Browse");
    QCheckBox check("Download");
    QDialog window;

    SetControlText(&button, "Connect", 13);
    SetControlText(&menu, "&File", 250);
    SetControlText(&action, "E&xit", 251);
    SetControlText(&label, "Ready", 176);
    SetControlText(&group, "Browse", 54);
    SetControlText(&check, "Download", 285);
    SetControlText(&window, "About Tessel", 337);

    EXPECT_EQ(button.text(), "Verbinden");
    EXPECT_EQ(menu.title(), "&Datei");
    EXPECT_EQ(action.text(), "&Beenden");
    EXPECT_EQ(label.text(), "Bereit");
    EXPECT_EQ(group.title(), "Durchsuchen");
    EXPECT_EQ(check.text(), "Herunterladen");
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Über Tessel"));
    EXPECT_EQ(ControlText(&menu), "&Datei");
    EXPECT_EQ(ControlText(&window), QString::fromUtf8("Über Tessel"));
}

TEST_F(ControlTextTest, LabelsNeverReadMarkup)
{
    QLabel label;
    label.setTextFormat(Qt::RichText);
    SetControlText(&label, "<b>not bold</b>", 187);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), "<b>not bold</b>");
}

TEST_F(ControlTextTest, ReplaceCaptionKeepsTheDesignedCaptionWhenTheFileLacksTheNumber)
{
    LoadLanguageBytes("50,Zuruecksetzen\n");
    QPushButton reset("Reset");
    QPushButton stop("Stop");
    ReplaceCaption(&reset, 50);
    ReplaceCaption(&stop, 51);
    EXPECT_EQ(reset.text(), "Zuruecksetzen");
    EXPECT_EQ(stop.text(), "Stop");
}

TEST_F(ControlTextTest, NullControlIsIgnored)
{
    SetControlText(nullptr, "x", 1);
    ReplaceCaption(nullptr, 1);
    EXPECT_EQ(ControlText(nullptr), QString());
}
