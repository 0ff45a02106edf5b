#pragma once
// Which machines the service serves: the machine configuration Tessel reads (-c), and
// tesseld.conf, an INI file with a section per machine, named as the machine is:
//     [Mill 1]
//     served=true
// A machine without a section, or with served=false, is left to the window.

#include "tessel/config/MachineConfig.h"

#include <QString>
#include <vector>

namespace tessel {

struct ServedEntry {
    int index = 0;   // the machine's record in the configuration
    MachineConfig machine;
};

struct ServedList {
    std::vector<ServedEntry> machines;
    QString error;   // the configuration could not be read; nothing is served
};

ServedList ReadServedMachines(const QString& configPath, const QString& servicePath);

} // namespace tessel
