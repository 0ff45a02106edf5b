#include "tests/support/SampleMachine.h"

#include "tessel/config/ConfigFile.h"

namespace tessel::test {

MachineConfig PlainMachine(int baud)
{
    MachineConfig m = NewMachineConfig();
    m.capability = 'B';
    m.name = "Mill";
    m.port = 1;
    m.speed = baud;
    m.dataBits = 8;
    m.stopBits = 1;
    m.downloadExt = ".nc";
    m.uploadExt = ".nc";
    return m;
}

QByteArray Program(int blocks)
{
    QByteArray data = "%\n";
    for (int i = 1; i <= blocks; ++i)
        data += "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i) + " Y-"
            + QByteArray::number(i % 97) + ".5 F300\n";
    return data + "M30\n%\n";
}

} // namespace tessel::test
