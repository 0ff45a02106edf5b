#pragma once
// The port map as the machine settings dialog changes it. The map is the PC's wiring, shared
// by every machine set to the same COM number, so a change made in the dialog waits here and
// goes to the file only when the operator confirms the dialog; Cancel leaves the file as it was.

#include "tessel/platform/serial/PortMap.h"

#include <QString>

namespace tessel {

class PortMapEdits {
public:
    explicit PortMapEdits(QString mapPath);

    // The device COM n opens once the waiting changes are written.
    QString Device(int comNumber) const;
    // True when the map will have an entry for the port; otherwise it opens its default device.
    bool Names(int comNumber) const;

    void Set(int comNumber, const QString& device);
    // Takes the port's entry out: it opens its default device again.
    void Remove(int comNumber);

    bool HasChanges() const { return !changes.isEmpty(); }
    // Writes the waiting changes in one replace of the file. False, with the reason, when the
    // file cannot be written; the changes then still wait.
    bool Write(QString* errorText);

private:
    QString mapPath;
    PortMapChanges changes;
};

} // namespace tessel
