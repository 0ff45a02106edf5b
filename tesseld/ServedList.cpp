#include "tesseld/ServedList.h"

#include "tessel/config/ConfigFile.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace tessel {

ServedList ReadServedMachines(const QString& configPath, const QString& servicePath)
{
    ServedList list;
    auto table = std::make_unique<MachineTable>();
    CountingConfigReporter reporter;
    if (ReadConfigFile(configPath, *table, reporter) <= 0) {
        list.error = QStringLiteral("no machine configuration in ") + configPath;
        return list;
    }
    if (!QFileInfo(servicePath).isFile()) {
        list.error = QStringLiteral("no service settings in ") + servicePath;
        return list;
    }
    QSettings settings(servicePath, QSettings::IniFormat);
    // Record 0 is the terminal's entry: no machine behind it.
    for (int index = 1; index < table->machineCount; ++index) {
        const MachineConfig& machine = table->machines[index];
        settings.beginGroup(QString::fromLatin1(machine.name));
        if (settings.value(QStringLiteral("served"), false).toBool())
            list.machines.push_back({index, machine, settings.value(QStringLiteral("line")).toString().trimmed(),
                                     ReadControlOptions(settings, machine, list.notes)});
        settings.endGroup();
    }
    return list;
}

} // namespace tessel
