// Any bytes as a text configuration file: the reader must come to an end, store nothing
// beyond the table, and a table it read must survive being written and read again.
#include "tessel/config/ConfigFile.h"

#include <cstdlib>

using namespace tessel;

namespace {

bool HasDeletedRecord(const MachineTable& table)
{
    for (int i = 0; i < table.machineCount; ++i) {
        if (table.machines[i].capability == '?')
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Every byte string survives the caret notation, whatever it holds.
    if (DecodeCaretText(EncodeCaretText(bytes)) != bytes)
        std::abort();

    MachineTable table;
    CountingConfigReporter reporter;
    ConfigFileState state;
    const int count = ReadConfigBytes(bytes, table, reporter, &state);
    if (count < 0 || count > kMachineSlots || reporter.damaged > 1 || reporter.failed != 0)
        std::abort();
    if (count == 0 || HasDeletedRecord(table))
        return 0;

    MachineTable again;
    CountingConfigReporter reporter2;
    ConfigFileState state2;
    const int count2 = ReadConfigBytes(FormatConfigFile(table), again, reporter2, &state2);
    // Missing keys leave zeros the second reading repairs; otherwise the tables agree.
    if (count2 != count || state2.backupBeforeWrite)
        std::abort();
    if (reporter2.damaged == 0) {
        for (int i = 0; i < count; ++i) {
            // A capability byte the line trim eats (a control character) comes back empty.
            MachineConfig expected = table.machines[i];
            if (static_cast<unsigned char>(expected.capability) <= 0x20)
                expected.capability = 0;
            if (!(again.machines[i] == expected))
                std::abort();
        }
    }
    return 0;
}
