// Check Program in the review window: offered only with the machine the program goes to, in a
// bar of its own under the program; the report in a message box, the caret on the first block
// found, the outcome left in the bar.

#include "tessel/config/ConfigFile.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/review/ProgramView.h"
#include "tessel/review/ReviewWindow.h"
#include "tests/support/DialogsRecorder.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace tessel;

namespace {

ProgramRules Iso840Control()
{
    ProgramRules rules;
    rules.characters = ProgramCharacters::Iso840;
    rules.percentFrame = true;
    rules.programNumber = "O[0-9]{1,4}(?![0-9])";
    rules.programNumberText = "O and 1 to 4 digits";
    return rules;
}

class ReviewCheckTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QByteArray prefix;
    bool changed = false;
    DialogsRecorder dialogs;
    std::unique_ptr<ScopedDialogs> scoped;
    std::unique_ptr<ReviewWindow> window;

    void SetUp() override
    {
        ClearMessageTable();
        scoped = std::make_unique<ScopedDialogs>(dialogs);
    }
    void TearDown() override
    {
        window.reset();
        scoped.reset();
    }

    void Open(const QByteArray& program)
    {
        const QString path = dir.filePath("part.nc");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(program);
        file.close();
        window = std::make_unique<ReviewWindow>(path, 0, prefix, changed, false);
        ASSERT_TRUE(window->LoadProgram());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    int BarTop() const { return window->height() - ReviewWindow::kBottomBarHeight; }
};

TEST_F(ReviewCheckTest, WithoutTheMachineThereIsNoCheckAndTheProgramKeepsItsRoom)
{
    Open("%\nO1\nM30\n%\n");
    EXPECT_FALSE(window->cmdCheck->isVisible());
    EXPECT_EQ(window->txtReview->geometry().bottom() + 1, BarTop());
}

TEST_F(ReviewCheckTest, FindingsAreReportedAndTheCaretGoesToTheFirst)
{
    Open("%\nO1234\nG90 G54\nN40 G0 X0\nN50 g1 x2.\nN60 M30\n");
    window->OfferProgramCheck(NewMachineConfig(), Iso840Control(), BuiltInCodeTable());
    ASSERT_TRUE(window->cmdCheck->isVisible());
    // The bar sits between the program and the bottom bar; the program gives up its height.
    EXPECT_LT(window->cmdCheck->geometry().bottom(), BarTop());
    EXPECT_EQ(window->txtReview->geometry().bottom() + 1, window->lblCheck->geometry().top());
    EXPECT_EQ(window->lblCheck->geometry().bottom() + 1, BarTop());

    QTest::mouseClick(window->cmdCheck, Qt::LeftButton);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_EQ(dialogs.Messages()[0], "What this control may refuse:\n"
                                     "Block: 5  lower-case letters: g x\n"
                                     "Block: 6  no % after the program: the control waits for more");
    EXPECT_EQ(window->lblBlockNumber->text(), "5");
    EXPECT_EQ(window->lblCheck->text(), "Block: 5  lower-case letters: g x  ... and 1 more");
    EXPECT_EQ(window->lblCheck->toolTip(), dialogs.Messages()[0]);
}

TEST_F(ReviewCheckTest, ACleanProgramSaysSoAndLeavesTheCaret)
{
    Open("%\nO1234\nG90 G54\nM30\n%\n");
    window->OfferProgramCheck(NewMachineConfig(), Iso840Control(), BuiltInCodeTable());
    QTest::keyClick(window->txtReview, Qt::Key_Down);
    QTest::keyClick(window->txtReview, Qt::Key_Down);
    ASSERT_EQ(window->lblBlockNumber->text(), "3");
    QTest::mouseClick(window->cmdCheck, Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages(), QStringList{"Nothing found that this control would refuse."});
    EXPECT_EQ(window->lblBlockNumber->text(), "3");
    EXPECT_EQ(window->lblCheck->text(), "Nothing found that this control would refuse.");
}

// The bar gives up its room to nothing else: with the prefix editor open the program still
// ends where the bar begins.
TEST_F(ReviewCheckTest, ThePrefixEditorAndTheBarShareTheWindow)
{
    Open("%\nO1234\nM30\n%\n");
    window->OfferProgramCheck(NewMachineConfig(), Iso840Control(), BuiltInCodeTable());
    QTest::mouseClick(window->cmdAddPrefix, Qt::LeftButton);
    EXPECT_EQ(window->txtReview->geometry().bottom() + 1, window->lblCheck->geometry().top());
    EXPECT_GT(window->txtReview->geometry().top(), 0);
}

} // namespace
