#pragma once
// Which machines the service serves: the machine configuration Tessel reads (-c), and
// tesseld.conf, an INI file with a section per machine, named as the machine is:
//     [Mill 1]
//     served=true
//     line=/dev/ttyUSB12
// A machine without a section, or with served=false, is left to the window. `line` names the
// device the service opens for the machine, in place of the port map's device for its COM
// number: a shop with more lines than COM 1 to COM 9 serves the others this way.

#include "tessel/config/MachineConfig.h"

#include <QString>
#include <vector>

namespace tessel {

struct ServedEntry {
    int index = 0;   // the machine's record in the configuration
    MachineConfig machine;
    QString line;    // the device tesseld.conf names; empty: the port map's
};

struct ServedList {
    std::vector<ServedEntry> machines;
    QString error;   // the configuration could not be read; nothing is served
};

ServedList ReadServedMachines(const QString& configPath, const QString& servicePath);

} // namespace tessel
