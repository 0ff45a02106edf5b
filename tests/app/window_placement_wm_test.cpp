// The real program under a real window manager (openbox on a private Xvfb display): the place
// saved at close is where the next start puts the window, run after run. Without a window
// manager the frame has no size and the test could not see a difference between the window's
// frame and its client area, which is what went wrong.

#include "tests/tessellink/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

// Failures name the corner, not its bytes.
void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << "(" << point.x() << ", " << point.y() << ")";
}

namespace {

using tessellink::test::XvfbDisplay;

int argc = 1;
char name[] = "window_placement_wm_test";
char* argv[] = {name, nullptr};

// A loaded machine can be slow to start a server, a window manager or the program; these
// bound only a broken one.
constexpr int kStartLimitMs = 60'000;
constexpr int kPollMs = 100;
// The window's place must hold for this many polls in a row before it counts as settled,
// so the program has taken in the window manager's placement before it is closed.
constexpr int kSettledPolls = 5;

class XConnection {
public:
    explicit XConnection(const QByteArray& display)
    {
        int screenNumber = 0;
        connection = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem > 0)
            root = screens.data->root;
    }
    ~XConnection() { xcb_disconnect(connection); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool Connected() const { return root != XCB_NONE; }

    xcb_atom_t Atom(const char* atomName)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(atomName)), atomName), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    // A window manager has taken the screen (owns the WM_S0 selection).
    bool WindowManagerRunning()
    {
        xcb_get_selection_owner_reply_t* reply =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, Atom("WM_S0")), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    // Where the window manager shows the client window titled `title` (its top-left corner on
    // the screen), once it manages it: framed, with _NET_FRAME_EXTENTS set, and viewable.
    std::optional<QPoint> ManagedWindowPlace(const QByteArray& title)
    {
        const xcb_window_t window = FindTitled(root, title, 0);
        if (window == XCB_NONE || !HasProperty(window, Atom("_NET_FRAME_EXTENTS")))
            return std::nullopt;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!viewable)
            return std::nullopt;
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
        if (!place)
            return std::nullopt;
        const QPoint at(place->dst_x, place->dst_y);
        std::free(place);
        return at;
    }

private:
    bool HasProperty(xcb_window_t window, xcb_atom_t property)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 16), nullptr);
        const bool has = reply && reply->type != XCB_NONE;
        std::free(reply);
        return has;
    }

    xcb_window_t FindTitled(xcb_window_t window, const QByteArray& title, int depth)
    {
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        const bool match = name && QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                                              xcb_get_property_value_length(name)) == title;
        std::free(name);
        if (match)
            return window;
        if (depth > 3)
            return XCB_NONE;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            return XCB_NONE;
        xcb_window_t found = XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_NONE; ++i)
            found = FindTitled(children[i], title, depth + 1);
        std::free(tree);
        return found;
    }

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
};

struct Start {
    QPoint shown;   // the client area's corner on the screen
    QPoint saved;   // Left and Top as saved at close
};

} // namespace

TEST(WindowPlacementUnderAWindowManager, EachStartOpensWhereTheLastOneClosed)
{
    QCoreApplication app(argc, argv);
    const QString openbox = QStandardPaths::findExecutable("openbox");
    ASSERT_FALSE(openbox.isEmpty()) << "openbox is not installed; scripts/setup.sh installs it";
    XvfbDisplay display("1280x1024x24");
    ASSERT_TRUE(display.Started()) << display.Error().toStdString();
    XConnection x(display.Name());
    ASSERT_TRUE(x.Connected());

    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromLatin1(display.Name()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    environment.insert("HOME", dir.path());

    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.start(openbox, {"--sm-disable"});
    ASSERT_TRUE(manager.waitForStarted(kStartLimitMs));
    const QDeadlineTimer managerUp(kStartLimitMs);
    while (!x.WindowManagerRunning() && !managerUp.hasExpired())
        QThread::msleep(kPollMs);
    ASSERT_TRUE(x.WindowManagerRunning());

    std::vector<Start> runs;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QProcess tessel;
        tessel.setProcessEnvironment(environment);
        tessel.setWorkingDirectory(dir.path());
        tessel.start(TESSEL_PROGRAM, {"-c", dir.path() + "/shop.tesselcfg"});
        ASSERT_TRUE(tessel.waitForStarted(kStartLimitMs));

        std::optional<QPoint> place;
        int steady = 0;
        const QDeadlineTimer settled(kStartLimitMs);
        while (steady < kSettledPolls && !settled.hasExpired()) {
            const std::optional<QPoint> now = x.ManagedWindowPlace("Tessel II");
            steady = (now && now == place) ? steady + 1 : 0;
            place = now;
            QThread::msleep(kPollMs);
        }
        ASSERT_TRUE(place.has_value()) << "the window never showed";

        ::kill(static_cast<pid_t>(tessel.processId()), SIGTERM);
        ASSERT_TRUE(tessel.waitForFinished(kStartLimitMs));
        ASSERT_EQ(tessel.exitCode(), 0);
        const QSettings saved(dir.path() + "/config/Tessel.conf", QSettings::IniFormat);
        runs.push_back({*place, QPoint(saved.value("Left").toInt(), saved.value("Top").toInt())});
    }
    manager.terminate();
    manager.waitForFinished(kStartLimitMs);

    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].saved, runs[i - 1].saved) << "start " << i;
        EXPECT_EQ(runs[i].shown, runs[i - 1].shown) << "start " << i;
    }
}
