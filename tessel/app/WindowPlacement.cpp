#include "tessel/app/WindowPlacement.h"

#include "tessel/platform/system/SettingsStore.h"

namespace tessel {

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
