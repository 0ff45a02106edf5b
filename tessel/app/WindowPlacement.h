#pragma once
// The main window's place and layout between runs: Left, Top and State under
// Software\Tessel. Left and Top are the client area's corner on the screen; State holds
// layoutFlags.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QtGlobal>
#include <optional>

namespace tessel {

class SettingsStore;

// layoutFlags bits.
constexpr quint32 kLayoutButtonsLeft = 0x1; // the button column is on the left
constexpr quint32 kLayoutMinimised = 0x2;   // the window was minimised

struct WindowPlacement {
    std::optional<int> left;
    std::optional<int> top;
    std::optional<quint32> state;
};

// Reads Left, Top and State in that order. Reading stops at the first value that is missing
// or unreadable (the first run has none); what was read before it is kept.
WindowPlacement ReadWindowPlacement(const SettingsStore& store);

// Where a window saved at `window` (its client area) opens on these screens (their available
// areas, the primary first). A place saved under another screen layout or scale can lie off
// every screen now: unless enough of the window's top is on a screen to take it by its title
// bar, it is centred on the screen nearest to it. No screens: the place as saved.
QPoint PlaceOnScreens(const QRect& window, const QList<QRect>& screens);

// Writes all three and flushes the store. False when the store could not be written.
[[nodiscard]] bool WriteWindowPlacement(SettingsStore& store, int left, int top, quint32 state);

} // namespace tessel
