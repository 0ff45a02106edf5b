#pragma once
// A client on a test display that plays the desktop: it makes windows with titles, gives one
// the keyboard focus, and can act as the window manager naming the active window.

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

namespace tessellink::test {

class X11TestDesktop {
public:
    explicit X11TestDesktop(const QByteArray& displayName);
    ~X11TestDesktop();
    X11TestDesktop(const X11TestDesktop&) = delete;
    X11TestDesktop& operator=(const X11TestDesktop&) = delete;

    bool Connected() const { return root != XCB_NONE; }

    // A mapped window: a top-level window when `parent` is XCB_NONE, else a child of it.
    // Returns once the server shows it.
    xcb_window_t MakeWindow(xcb_window_t parent = XCB_NONE);

    // WM_NAME as STRING (Latin-1), or _NET_WM_NAME as UTF8_STRING.
    void SetWmName(xcb_window_t window, const QString& title);
    void SetNetWmName(xcb_window_t window, const QString& title);

    // As a reparenting window manager does: marks `window` as the program's own window
    // inside its frame (WM_STATE).
    void MarkManaged(xcb_window_t window);

    // As a window manager does: names `window` active on the root (XCB_NONE: none active).
    void SetActiveWindow(xcb_window_t window);

    // Gives `window` the keyboard focus; returns once the server reports it focused.
    bool Focus(xcb_window_t window);

private:
    xcb_atom_t Atom(const char* name);
    void Sync();

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
};

} // namespace tessellink::test
