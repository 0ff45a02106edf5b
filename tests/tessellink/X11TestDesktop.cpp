/*
 * Drives a test X server as a plain XCB client. The constructor connects and finds the root window
 * of the screen named in the display string. The other methods create mapped windows, write title
 * and window-manager properties, and move keyboard focus. Property writes end with Sync, a round
 * trip, so the server has applied them before the caller's next step. MakeWindow and Focus poll
 * the server every 5 ms until it reports the wanted state or 30 seconds pass. root stays XCB_NONE
 * when connecting fails or the screen does not exist, and that is what Connected reports.
 */
#include "X11TestDesktop.h"

#include <QDeadlineTimer>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tessellink::test {

namespace {

constexpr int kWaitLimitMs = 30'000;

} // namespace

X11TestDesktop::X11TestDesktop(const QByteArray& displayName)
{
    int screenNumber = 0;
    // xcb_connect stores the screen number parsed from the display name here, so ":3.1" gives 1
    // and ":3" gives 0.
    connection = xcb_connect(displayName.constData(), &screenNumber);
    // On error, xcb_connect still returns a connection object, and the destructor disconnects it;
    // root stays XCB_NONE, so Connected is false.
    if (xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the numbered screen; if the server has fewer screens, rem reaches 0 and root is
    // left unset.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        root = screens.data->root;
}

X11TestDesktop::~X11TestDesktop()
{
    xcb_disconnect(connection);
}

xcb_atom_t X11TestDesktop::Atom(const char* name)
{
    // only_if_exists is 0, so the server creates the atom when it is new. A failed request gives a
    // null reply, which becomes XCB_NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

void X11TestDesktop::Sync()
{
    // A GetInputFocus reply comes only after the server has handled every earlier request on this
    // connection, so waiting for it flushes them and waits until they are applied.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

xcb_window_t X11TestDesktop::MakeWindow(xcb_window_t parent)
{
    const xcb_window_t window = xcb_generate_id(connection);
    // A top-level window goes on the root at (10,10), 200x100; a child sits at (5,5), 50x30,
    // inside its parent.
    const bool topLevel = parent == XCB_NONE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, topLevel ? root : parent,
                      topLevel ? 10 : 5, topLevel ? 10 : 5, topLevel ? 200 : 50, topLevel ? 100 : 30, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(connection, window);

    // A child becomes viewable only once all its ancestors are mapped. When the deadline passes,
    // the window is returned anyway, viewable or not.
    const QDeadlineTimer deadline(kWaitLimitMs);
    for (;;) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable || deadline.hasExpired())
            return window;
        usleep(5'000);
    }
}

void X11TestDesktop::SetWmName(xcb_window_t window, const QString& title)
{
    const QByteArray bytes = title.toLatin1();
    // Format 8 means the length is a byte count, taken from the encoded bytes rather than from the
    // QString's length.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(bytes.size()), bytes.constData());
    Sync();
}

void X11TestDesktop::SetNetWmName(xcb_window_t window, const QString& title)
{
    const QByteArray bytes = title.toUtf8();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"),
                        8, uint32_t(bytes.size()), bytes.constData());
    Sync();
}

void X11TestDesktop::MarkManaged(xcb_window_t window)
{
    const xcb_atom_t wmState = Atom("WM_STATE");
    // WM_STATE holds two 32-bit items: the state (1) and the icon window (none). The count 2 below
    // is in 32-bit units.
    const uint32_t normalState[] = {1, XCB_NONE};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, normalState);
    Sync();
}

void X11TestDesktop::SetActiveWindow(xcb_window_t window)
{
    // Written on the root as one 32-bit WINDOW item; XCB_NONE writes 0, which means no active
    // window.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                        32, 1, &window);
    Sync();
}

bool X11TestDesktop::Focus(xcb_window_t window)
{
    // Focusing a window that is not viewable is refused, so the poll below runs out and returns
    // false; MakeWindow's wait avoids this. With the parent revert mode, focus returns to the
    // parent if the window later stops being viewable.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    const QDeadlineTimer deadline(kWaitLimitMs);
    for (;;) {
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        const bool focused = focus && focus->focus == window;
        std::free(focus);
        if (focused)
            return true;
        if (deadline.hasExpired())
            return false;
        usleep(5'000);
    }
}

} // namespace tessellink::test
