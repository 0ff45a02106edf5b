#include "tessel/app/WindowPlacement.h"

#include "tessel/platform/system/SettingsStore.h"

#include <algorithm>
#include <limits>

namespace tessel {

namespace {

// The part of the window's top that must be on a screen: a piece of the title bar above the
// client area and of the menu below it, wide enough to take with the mouse.
constexpr int kGripHeight = 24;
constexpr int kGripWidth = 80;

qint64 DistanceSquared(const QRect& screen, const QPoint& point)
{
    const qint64 dx = point.x() < screen.left() ? screen.left() - point.x()
                      : point.x() > screen.right() ? point.x() - screen.right() : 0;
    const qint64 dy = point.y() < screen.top() ? screen.top() - point.y()
                      : point.y() > screen.bottom() ? point.y() - screen.bottom() : 0;
    return dx * dx + dy * dy;
}

} // namespace

QPoint PlaceOnScreens(const QRect& window, const QList<QRect>& screens)
{
    const QRect grip(window.left(), window.top() - kGripHeight, window.width(), 2 * kGripHeight);
    const QRect* nearest = nullptr;
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (const QRect& screen : screens) {
        const QRect onScreen = screen & grip;
        if (onScreen.width() >= std::min(kGripWidth, window.width()) && onScreen.height() >= kGripHeight)
            return window.topLeft();
        const qint64 distance = DistanceSquared(screen, window.center());
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = &screen;
        }
    }
    if (!nearest)
        return window.topLeft();
    QRect centred = window;
    centred.moveCenter(nearest->center());
    return centred.topLeft();
}

WindowPlacement ReadWindowPlacement(const SettingsStore& store)
{
    WindowPlacement placement;
    placement.left = store.ReadInteger(QStringLiteral("Left"));
    if (!placement.left)
        return placement;
    placement.top = store.ReadInteger(QStringLiteral("Top"));
    if (!placement.top)
        return placement;
    if (const auto state = store.ReadInteger(QStringLiteral("State")))
        placement.state = static_cast<quint32>(*state);
    return placement;
}

bool WriteWindowPlacement(SettingsStore& store, int left, int top, quint32 state)
{
    store.WriteInteger(QStringLiteral("Left"), left);
    store.WriteInteger(QStringLiteral("Top"), top);
    store.WriteInteger(QStringLiteral("State"), static_cast<int>(state));
    return store.Flush();
}

} // namespace tessel
