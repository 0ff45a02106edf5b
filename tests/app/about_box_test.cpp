/*
 * Checks the About box: its designed size, caption, places and colours, that its texts come from
 * the language table only when it is built with true, and that a key or a click on its parts
 * closes it. The fixture empties the message table before and after each test, so loaded language
 * lines do not reach the next one.
 */
#include "tessel/app/AboutBox.h"
#include "tessel/lang/MessageTable.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessel;

class AboutFormTest : public ::testing::Test {
protected:
    void SetUp() override { ClearMessageTable(); }
    void TearDown() override { ClearMessageTable(); }
};

TEST_F(AboutFormTest, DesignedBox)
{
    // false means the box keeps its built-in English texts.
    AboutBox about(false);
    EXPECT_EQ(about.windowTitle(), "About Tessel");
    EXPECT_EQ(about.size(), QSize(391, 247));
    EXPECT_TRUE(about.windowFlags() & Qt::Tool);
    EXPECT_EQ(about.lblBuild->text(), "Tessel II Build 12");
    EXPECT_EQ(about.lblBuild->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_LT(about.lblBuild->x(), 40);
    EXPECT_GT(about.lblBuild->y(), 200);
    EXPECT_EQ(about.picBackground->geometry(), QRect(0, 0, 391, 247));
    EXPECT_GT(about.picEmblem->x(), 300);
    for (QLabel* line : {about.lblLine1, about.lblLine2, about.lblLine3, about.lblLine4}) {
        EXPECT_FALSE(line->text().isEmpty());
        // All four text lines sit in the upper part of the 247-pixel-high box.
        EXPECT_LT(line->y(), 120);
    }
    // The pictures draw without a stored image.
    const QImage picture = about.grab().toImage();
    // A corner pixel and one near the middle differ, which shows the background and emblem draw
    // something.
    EXPECT_NE(picture.pixelColor(10, 10), picture.pixelColor(200, 170));
}

TEST_F(AboutFormTest, LanguageFileTextsOnlyWhenTheLanguageWasLoaded)
{
    LoadLanguageBytes("337,Info\r\n375,Zeile eins\r\n378,Zeile vier\r\n");
    AboutBox plain(false);
    EXPECT_EQ(plain.windowTitle(), "About Tessel");
    EXPECT_EQ(plain.lblLine1->text(), "Tessel II");

    AboutBox translated(true);
    EXPECT_EQ(translated.windowTitle(), "Info");
    EXPECT_EQ(translated.lblLine1->text(), "Zeile eins");
    EXPECT_EQ(translated.lblLine2->text(), "Serial DNC communications");
    EXPECT_EQ(translated.lblLine4->text(), "Zeile vier");
}

TEST_F(AboutFormTest, AnyKeyOrClickCloses)
{
    {
        AboutBox about(false);
        about.show();
        QTest::keyClick(&about, Qt::Key_X);
        EXPECT_FALSE(about.isVisible());
        // A key closes the box with Accepted.
        EXPECT_EQ(about.result(), QDialog::Accepted);
    }
    for (int part = 0; part < 3; ++part) {
        AboutBox about(false);
        about.show();
        // Part 0, 1 and 2 click the background, the emblem and the third text line.
        QWidget* target = part == 0 ? about.picBackground : part == 1 ? about.picEmblem : static_cast<QWidget*>(about.lblLine3);
        QTest::mouseClick(target, Qt::LeftButton);
        EXPECT_FALSE(about.isVisible()) << part;
    }
}
