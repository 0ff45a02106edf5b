/*
 * Reports the title of the X11 foreground window, over a new xcb connection opened for each call.
 * Title connects to the display and takes the root window of the connection's screen. It interns
 * four atoms with their requests sent together, then reads the root's _NET_ACTIVE_WINDOW. If that
 * gives nothing, it takes the input focus and climbs to its top-level window. The title comes from
 * _NET_WM_NAME, else WM_NAME, decoded by the property's type. Each reply is held in a ReplyPtr and
 * the connection in a unique_ptr with Disconnect, so every early return releases them.
 */
#include "tessellink/X11ForegroundWindow.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tessellink {

namespace {

// xcb hands out replies allocated with malloc, so they are released with std::free rather than
// delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Closes the connection when Title returns by any path, including the early returns after a failed
// connect or a missing screen.
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Interned atom ids; XCB_NONE stands for an atom that could not be looked up.
struct Atoms {
    xcb_atom_t activeWindow = XCB_NONE;
    xcb_atom_t netWmName = XCB_NONE;
    xcb_atom_t utf8String = XCB_NONE;
    xcb_atom_t wmState = XCB_NONE;
};

// Atoms nobody has made yet come back as XCB_NONE: no window can carry such a property.
Atoms LookUpAtoms(xcb_connection_t* connection)
{
    // only_if_exists is 1, so the server creates no atom and answers XCB_NONE for a name no client
    // has interned yet.
    auto ask = [connection](const char* name) {
        return xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name);
    };
    // All four requests go out before any reply is awaited, so the lookup costs a single round
    // trip; the cookie order fixes the order of found[] and of the returned fields.
    const xcb_intern_atom_cookie_t cookies[] = {ask("_NET_ACTIVE_WINDOW"), ask("_NET_WM_NAME"),
                                                ask("UTF8_STRING"), ask("WM_STATE")};
    xcb_atom_t found[4] = {};
    for (int i = 0; i < 4; ++i) {
        ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        // A failed request leaves XCB_NONE, which ReadProperty then treats as a property no window
        // has.
        found[i] = reply ? reply->atom : XCB_NONE;
    }
    return {found[0], found[1], found[2], found[3]};
}

// The whole of a property, however long; nothing when the window or the property is missing.
ReplyPtr<xcb_get_property_reply_t> ReadProperty(xcb_connection_t* connection, xcb_window_t window,
                                                xcb_atom_t property)
{
    if (property == XCB_NONE)
        return nullptr;
    // delete is 0 so the property stays. long_length counts 32-bit units, so UINT32_MAX / 4 units
    // is about UINT32_MAX bytes, enough for any property.
    const auto cookie = xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY,
                                         0, UINT32_MAX / 4);
    ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // The server answers a missing property with type XCB_NONE and no data, so that case returns
    // nothing like a failed request.
    if (!reply || reply->type == XCB_NONE)
        return nullptr;
    return reply;
}

xcb_window_t ActiveWindow(xcb_connection_t* connection, xcb_window_t root, const Atoms& atoms)
{
    const auto reply = ReadProperty(connection, root, atoms.activeWindow);
    // Only a WINDOW-typed, 32-bit property with at least one 4-byte item counts; anything else,
    // such as a root without a window manager's property, gives XCB_NONE so Title falls back to
    // the focus.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32
        || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_NONE;
    // The first item is taken as the active window.
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// From the focus window up to the window the user sees as the program's window: the one a
// window manager marked with WM_STATE, or without a window manager the child of the root.
xcb_window_t TopLevelWindow(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root,
                            const Atoms& atoms)
{
    // Walks up one parent per pass; each pass costs two round trips, a property read and a tree
    // query.
    for (;;) {
        if (ReadProperty(connection, window, atoms.wmState))
            return window;
        ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        // Stops at a child of the root, or where the tree query fails, returning the window
        // reached so far rather than nothing.
        if (!tree || tree->parent == XCB_NONE || tree->parent == root)
            return window;
        window = tree->parent;
    }
}

xcb_window_t FocusedTopLevelWindow(xcb_connection_t* connection, xcb_window_t root, const Atoms& atoms)
{
    ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // Focus None, PointerRoot or the root itself belongs to no program window, so there is nothing
    // to climb from.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == root)
        return XCB_NONE;
    return TopLevelWindow(connection, focus->focus, root, atoms);
}

QString PropertyText(const xcb_get_property_reply_t& reply, const Atoms& atoms)
{
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(&reply));
    const int length = xcb_get_property_value_length(&reply);
    // Only a UTF8_STRING-typed property is decoded as UTF-8; any other type falls to Latin-1
    // below.
    if (reply.type == atoms.utf8String)
        return QString::fromUtf8(bytes, length);
    // STRING is Latin-1; a COMPOUND_TEXT title is read the same way, right for its ASCII part.
    return QString::fromLatin1(bytes, length);
}

std::optional<QString> WindowTitle(xcb_connection_t* connection, xcb_window_t window, const Atoms& atoms)
{
    // _NET_WM_NAME is taken only as 8-bit data and only when non-empty; an empty one falls through
    // to WM_NAME.
    if (const auto name = ReadProperty(connection, window, atoms.netWmName);
        name && name->format == 8 && xcb_get_property_value_length(name.get()) > 0)
        return PropertyText(*name, atoms);
    // WM_NAME is accepted even when empty, so a window with an empty WM_NAME gives an empty string
    // rather than nothing.
    if (const auto name = ReadProperty(connection, window, XCB_ATOM_WM_NAME); name && name->format == 8)
        return PropertyText(*name, atoms);
    return std::nullopt;
}

} // namespace

X11ForegroundWindow::X11ForegroundWindow(QByteArray displayName)
    : displayName(std::move(displayName))
{
}

std::optional<QString> X11ForegroundWindow::Title()
{
    // xcb_connect fills in the screen number named by the display string, for example 1 for
    // ":0.1".
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber));
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // Steps the root iterator to the requested screen; rem stops it when the number is beyond the
    // screens the server reports.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return std::nullopt;
    const xcb_window_t root = screens.data->root;

    const Atoms atoms = LookUpAtoms(connection.get());
    // The window manager's view comes first; the focus walk is only the fallback.
    xcb_window_t window = ActiveWindow(connection.get(), root, atoms);
    if (window == XCB_NONE)
        window = FocusedTopLevelWindow(connection.get(), root, atoms);
    if (window == XCB_NONE)
        return std::nullopt;
    return WindowTitle(connection.get(), window, atoms);
}

} // namespace tessellink
