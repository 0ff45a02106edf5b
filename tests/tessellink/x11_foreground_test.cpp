// The foreground window's title on a real X server of the test's own: the window the window
// manager names active, else the focused window's top-level window.

#include "X11TestDesktop.h"
#include "XvfbDisplay.h"
#include "tessellink/X11ForegroundWindow.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tessellink;
using namespace tessellink::test;

namespace {

class X11Foreground : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping rather than failing keeps this suite passing on machines where Xvfb is not
        // installed.
        if (XvfbDisplay::Program().isEmpty())
            GTEST_SKIP() << "Xvfb is not installed";
        display = std::make_unique<XvfbDisplay>();
        // An ASSERT in SetUp ends the test here and prints the server's own error text, so no test
        // body runs without a live server.
        ASSERT_TRUE(display->Started()) << display->Error().toStdString();
        desktop = std::make_unique<X11TestDesktop>(display->Name());
        ASSERT_TRUE(desktop->Connected());
    }

    // A new X11ForegroundWindow is built on every call, so each reading sees the desktop as it
    // stands at that moment.
    std::optional<QString> ForegroundTitle() { return X11ForegroundWindow(display->Name()).Title(); }

    std::unique_ptr<XvfbDisplay> display;
    // Declared after display, so it is destroyed first and the desktop's connection goes before
    // its server does.
    std::unique_ptr<X11TestDesktop> desktop;
};

// No fixture here: nothing listens on that display name, and Title must give nullopt rather than
// fail.
TEST(X11ForegroundWithoutServer, NoDisplayMeansNoForegroundWindow)
{
    EXPECT_EQ(X11ForegroundWindow(":4093").Title(), std::nullopt);
}

TEST_F(X11Foreground, NothingFocusedMeansNoForegroundWindow)
{
    // The window has a title but is neither focused nor named active, so there is no foreground
    // window.
    desktop->SetWmName(desktop->MakeWindow(), "Harrow CNC Editor for Campora - [/nc/a.nc]");
    EXPECT_EQ(ForegroundTitle(), std::nullopt);
}

TEST_F(X11Foreground, ActiveWindowsUtf8NameIsReadWhole)
{
    // Non-Latin characters are repeated until the title passes 400 characters, so a title that is
    // cut short or read in the wrong encoding fails the comparison.
    QString title = QStringLiteral("Harrow CNC Editor for Campora - [/nc/Übung/шпиндель");
    while (title.size() < 400)
        title += QStringLiteral("/длинная папка");
    title += QStringLiteral(".nc]");
    const xcb_window_t editor = desktop->MakeWindow();
    desktop->SetNetWmName(editor, title);
    // A shorter old-style name on the same window shows that the UTF-8 name is the one read.
    desktop->SetWmName(editor, "Harrow CNC Editor");
    const xcb_window_t other = desktop->MakeWindow();
    desktop->SetWmName(other, "Terminal");
    // Focus sits on another window, so only the active-window property can lead to the editor.
    ASSERT_TRUE(desktop->Focus(other));

    desktop->SetActiveWindow(editor);

    EXPECT_EQ(ForegroundTitle(), title);
}

TEST_F(X11Foreground, ActiveWindowWithOnlyAnOldStyleNameGivesThatName)
{
    const QString title = QStringLiteral("Harrow CNC Editor for Campora - [/nc/Teil Ä.nc]");
    const xcb_window_t editor = desktop->MakeWindow();
    desktop->SetWmName(editor, title);
    desktop->SetActiveWindow(editor);
    EXPECT_EQ(ForegroundTitle(), title);
}

TEST_F(X11Foreground, ActiveWindowWithoutATitleGivesNone)
{
    const xcb_window_t editor = desktop->MakeWindow();
    desktop->SetActiveWindow(editor);
    EXPECT_EQ(ForegroundTitle(), std::nullopt);
}

TEST_F(X11Foreground, WithoutAnActiveWindowTheFocusedWindowsTopLevelWindowIsTaken)
{
    const xcb_window_t editor = desktop->MakeWindow();
    desktop->SetWmName(editor, "Harrow CNC Editor for Campora - [/nc/a.nc]");
    // The focused window is a grandchild of the editor, so the walk up from the focus has to pass
    // a window that has no title of its own.
    const xcb_window_t textArea = desktop->MakeWindow(desktop->MakeWindow(editor));
    ASSERT_TRUE(desktop->Focus(textArea));

    // Checked twice: first with no active-window property at all, then with the property set to
    // none.
    EXPECT_EQ(ForegroundTitle(), "Harrow CNC Editor for Campora - [/nc/a.nc]") << "no window manager";
    desktop->SetActiveWindow(XCB_NONE);
    EXPECT_EQ(ForegroundTitle(), "Harrow CNC Editor for Campora - [/nc/a.nc]") << "none named active";
}

TEST_F(X11Foreground, InsideAWindowManagersFrameTheProgramsOwnWindowIsTaken)
{
    const xcb_window_t frame = desktop->MakeWindow();
    desktop->SetWmName(frame, "frame");
    const xcb_window_t editor = desktop->MakeWindow(frame);
    desktop->SetWmName(editor, "Harrow CNC Editor for Campora - [/nc/a.nc]");
    // The frame has a title of its own, so a result of "frame" would show the outermost window had
    // been taken instead of the marked one.
    desktop->MarkManaged(editor);
    const xcb_window_t textArea = desktop->MakeWindow(editor);
    ASSERT_TRUE(desktop->Focus(textArea));

    EXPECT_EQ(ForegroundTitle(), "Harrow CNC Editor for Campora - [/nc/a.nc]");
}

} // namespace
