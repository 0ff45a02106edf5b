#include "tessel/platform/serial/PortMapEdits.h"

#include <utility>

namespace tessel {

PortMapEdits::PortMapEdits(QString mapPath)
    : mapPath(std::move(mapPath))
{
}

QString PortMapEdits::Device(int comNumber) const
{
    const auto change = changes.constFind(comNumber);
    if (change == changes.constEnd())
        return PortDevice(mapPath, comNumber);
    return change.value().isEmpty() ? DefaultPortDevice(comNumber) : change.value();
}

bool PortMapEdits::Names(int comNumber) const
{
    const auto change = changes.constFind(comNumber);
    if (change == changes.constEnd())
        return PortMapNames(mapPath, comNumber);
    return !change.value().isEmpty();
}

void PortMapEdits::Set(int comNumber, const QString& device)
{
    changes.insert(comNumber, device);
}

void PortMapEdits::Remove(int comNumber)
{
    changes.insert(comNumber, QString());
}

bool PortMapEdits::Write(QString* errorText)
{
    if (!ChangePortMap(mapPath, changes, errorText))
        return false;
    changes.clear();
    return true;
}

} // namespace tessel
