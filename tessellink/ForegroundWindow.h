#pragma once
// The window the user is working in, as the desktop reports it.

#include <QString>
#include <optional>

namespace tessellink {

class ForegroundWindow {
public:
    virtual ~ForegroundWindow() = default;

    // The title of the foreground window, read whole. Nothing when there is no display, no
    // foreground window, or the desktop gives no title.
    virtual std::optional<QString> Title() = 0;
};

} // namespace tessellink
