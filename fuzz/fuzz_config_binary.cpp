// Any bytes as a binary configuration file: the reader either takes whole records or
// reports the file unreadable; an intact file is given back byte for byte.
#include "tessel/config/ConfigFile.h"

#include <cstdlib>

using namespace tessel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MachineTable table;
    CountingConfigReporter reporter;
    const int count = ReadBinaryConfigBytes(bytes, table, reporter);
    if (count == kConfigNotOpened || count == kConfigUnreadable) {
        if (table.machineCount != 0 || reporter.damaged != 0)
            std::abort();
        if ((count == kConfigUnreadable) != (reporter.failed == 1))
            std::abort();
        return 0;
    }
    if (count < 0 || count > kMachineSlots || count != table.machineCount || reporter.failed != 0
        || reporter.damaged > 1)
        std::abort();
    if (reporter.damaged == 0 && FormatBinaryConfig(table) != bytes)
        std::abort();
    return 0;
}
