// A new machine from a control preset: the family picked in the preset list, its settings
// confirmed in the settings dialog. The machine list adds it; its own OK saves it.

#include "tessel/app/MainWindow.h"
#include "tessel/config/ControlPresets.h"
#include "tessel/config/dialogs/ControlPresetDialog.h"
#include "tessel/config/dialogs/MachineSettingsDialog.h"
#include "tessel/platform/serial/PortMap.h"

namespace tessel {

std::optional<MachineListDialog::PresetMachine> MainWindow::NewMachineFromPreset()
{
    const ControlPresetFile file = ReadControlPresets(presetsPath);
    if (!file.ok) {
        ShowMessageBox(QStringLiteral("The control presets cannot be used: %1, %2").arg(presetsPath, file.Refusal()));
        return std::nullopt;
    }
    int chosen = -1;
    {
        ControlPresetDialog picker(file.presets, this);
        if (picker.exec() != QDialog::Accepted)
            return std::nullopt;
        chosen = picker.Chosen();
    }
    if (chosen < 0)
        return std::nullopt;
    const ControlPreset& preset = file.presets[static_cast<std::size_t>(chosen)];
    MachineListDialog::PresetMachine made{MachineFromPreset(preset), preset.rules};
    MachineSettingsContext context;
    context.languageLoaded = languageLoaded;
    context.portMapPath = PortMapPathFor(configPath);
    MachineSettingsDialog settings(made.machine, context, this);
    settings.setWindowTitle(preset.name);
    if (settings.exec() != QDialog::Accepted)
        return std::nullopt;
    return made;
}

} // namespace tessel
