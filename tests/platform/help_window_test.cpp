#include "tessel/platform/widgets/HelpKey.h"
#include "tessel/platform/widgets/HelpWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>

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

// Opened from the main window, the help stands centred on it, every line of every topic on
// one line of the view (no ragged breaks), and Esc closes it.
TEST_F(HelpWindowTest, OpensCentredOnTheMainWindowWithNoLineBroken)
{
    QWidget main;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect place(0, 0, 616, 180);
    place.moveCenter(screen.center());
    main.setGeometry(place);
    main.show();
    QPointer<HelpWindow> window = HelpWindow::Show(TESSEL_HELP_FILE, 10, &main);
    ASSERT_TRUE(window);
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - main.frameGeometry().center().x()), 2);
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - main.frameGeometry().center().y()), 2);
    EXPECT_TRUE(screen.contains(window->frameGeometry()));

    auto* list = window->findChild<QListWidget*>("topicList");
    auto* text = window->findChild<QPlainTextEdit*>("topicText");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(QFontInfo(text->font()).fixedPitch());
    const QFontMetrics titles(list->font());
    for (int row = 0; row < list->count(); ++row) {
        list->setCurrentRow(row);
        EXPECT_LE(titles.horizontalAdvance(list->item(row)->text()), list->viewport()->width());
        const QTextDocument* document = text->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QRectF box = document->documentLayout()->blockBoundingRect(block);
            EXPECT_EQ(block.layout()->lineCount(), 1)
                << list->item(row)->text().toStdString() << ": " << block.text().toStdString() << " " << box.width();
        }
    }

    QTest::keyClick(text, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_EQ(HelpWindow::Current(), nullptr);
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
