#include "tessel/config/ConfigFile.h"

namespace tessel {

MachineConfig NewMachineConfig()
{
    MachineConfig m;
    m.capability = 'D';
    m.uploadExt = ".ncc";
    m.downloadExt = ".ncc";
    m.port = 2;
    m.speed = 4800;
    m.dataBits = 8;
    m.stopBits = 1;
    return m;
}

MachineConfig DefaultTerminalEntry()
{
    MachineConfig m;
    m.capability = 'T';
    m.port = 1;
    m.speed = 4800;
    m.dataBits = 8;
    m.stopBits = 1;
    return m;
}

} // namespace tessel
