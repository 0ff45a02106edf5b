// Any bytes as a release-2 configuration file: the reader either takes whole records or
// refuses the file, and whatever it takes converts into a file Tessel reads back whole.
#include "tessel/config/ConfigFile.h"
#include "tesselconv/BinaryConfigWriter.h"
#include "tesselconv/ConvertedMachine.h"
#include "tesselconv/Release2File.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const tesselconv::Release2Reading reading = tesselconv::ReadRelease2Bytes(bytes);
    // A refused file must carry no records: the reader takes whole records or none.
    if (!reading.readable) {
        if (!reading.records.empty())
            std::abort();
        return 0;
    }
    // The reader never takes more records than kMaxRelease2Records.
    if (reading.records.size() > size_t(tesselconv::kMaxRelease2Records))
        std::abort();
    const tesselconv::ConvertedTable converted = tesselconv::ConvertRecords(reading.records);
    // Each record read is either converted to a machine or counted as skipped, never both and
    // never neither.
    if (converted.machines.size() + size_t(converted.skipped) != reading.records.size())
        std::abort();

    tessel::MachineTable table;
    tessel::CountingConfigReporter reporter;
    // Round trip: the converted machines are written as a binary configuration and read back
    // through a reporter that counts failures; none may fail and every machine must come back.
    const int count = tessel::ReadBinaryConfigBytes(tesselconv::FormatBinaryConfig(converted.machines),
                                                    table, reporter);
    if (reporter.failed != 0 || count != int(converted.machines.size()))
        std::abort();
    for (int i = 0; i < count; ++i) {
        const tesselconv::ConvertedMachine& m = converted.machines[size_t(i)];
        const tessel::MachineConfig& t = table.machines[size_t(i)];
        // Machines come back in the same order, and fields the checks expect unset must read back
        // as zero or empty.
        if (t.name != m.name || t.triggers != m.triggers || t.downFilterChars != m.downFilterChars
            || t.protocol != 0 || t.blockDelay != 0 || !t.upFilterChars.isEmpty())
            std::abort();
    }
    return 0;
}
