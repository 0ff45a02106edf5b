#pragma once
// The foreground window of an X11 desktop: the window the window manager names active
// (_NET_ACTIVE_WINDOW), else the top-level window holding the keyboard focus.

#include "tessellink/ForegroundWindow.h"

#include <QByteArray>

namespace tessellink {

class X11ForegroundWindow : public ForegroundWindow {
public:
    // `displayName` as in DISPLAY; empty takes DISPLAY itself.
    explicit X11ForegroundWindow(QByteArray displayName = {});

    // Its _NET_WM_NAME (UTF-8), else its WM_NAME. Nothing without an X display (a Wayland
    // desktop without X included), without such a window, or when it has no title.
    std::optional<QString> Title() override;

private:
    QByteArray displayName;
};

} // namespace tessellink
