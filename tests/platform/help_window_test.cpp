#include "tessel/platform/widgets/HelpKey.h"
#include "tessel/platform/widgets/HelpWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tessel;

class HelpWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (HelpWindow* window = HelpWindow::Current())
            delete window;
    }
};

TEST_F(HelpWindowTest, OpensAtTheTopicOfTheContext)
{
    HelpWindow* window = HelpWindow::Show(TESSEL_HELP_FILE, 220);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentContext(), 220);
    EXPECT_EQ(window->CurrentTitle(), "The Communicate menu");
    EXPECT_TRUE(window->CurrentText().contains("Download"));

    // Asking again reuses the window.
    EXPECT_EQ(HelpWindow::Show(TESSEL_HELP_FILE, 250), window);
    EXPECT_EQ(window->CurrentContext(), 250);
}

TEST_F(HelpWindowTest, UnknownContextShowsTheContents)
{
    HelpWindow* window = HelpWindow::Show(TESSEL_HELP_FILE, 4711);
    EXPECT_EQ(window->CurrentContext(), HelpWindow::kContents);
    EXPECT_EQ(window->CurrentTitle(), "Contents");
}

TEST_F(HelpWindowTest, MissingHelpFileSaysSo)
{
    HelpWindow* window = HelpWindow::Show("/nonexistent/tessel.hlp", 10);
    EXPECT_TRUE(window->CurrentText().contains("could not be read"));
    EXPECT_TRUE(window->CurrentText().contains("/nonexistent/tessel.hlp"));
}

TEST(HelpKey, ContextComesFromTheNearestParentThatHasOne)
{
    QWidget window;
    SetHelpContext(&window, 10);
    auto* inner = new QWidget(&window);
    auto* deeper = new QLineEdit(inner);
    EXPECT_EQ(HelpContextOf(deeper), 10);
    SetHelpContext(inner, 250);
    EXPECT_EQ(HelpContextOf(deeper), 250);
    EXPECT_EQ(HelpContextOf(nullptr), 0);
}

TEST(HelpKey, F1AsksForTheFocusedWindowsContext)
{
    QWidget window;
    SetHelpContext(&window, 250);
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();

    std::vector<int> asked;
    HelpKeyFilter filter([&](int context) { asked.push_back(context); });
    qApp->installEventFilter(&filter);
    QTest::keyClick(edit, Qt::Key_F1);
    QTest::keyClick(edit, Qt::Key_A);
    qApp->removeEventFilter(&filter);

    EXPECT_EQ(asked, std::vector<int>{250});
    EXPECT_EQ(edit->text(), "a"); // other keys pass
}
