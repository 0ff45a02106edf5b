// Not a test: draws the machine list dialog on a sample shop's machines for the README, into
// the folder given on the command line (docs/). Run it under Xvfb so the picture shows a real
// desktop's fonts.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/dialogs/MachineListDialog.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>

#include <cstdio>

using namespace tessel;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: machine_list_screenshot <folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    const char* names[] = {"Mill 1", "Mill 2 (5-axis)", "Lathe 1",
                           "Lathe 2 (bar feeder)", "Router", "Wire EDM"};
    int count = 1;
    for (const char* name : names) {
        MachineConfig& m = table.machines[static_cast<std::size_t>(count++)];
        m = NewMachineConfig();
        m.capability = 'B';
        m.name = name;
    }
    table.machineCount = count;

    MachineListDialog dialog(table, false, [](const MachineTable&) { return true; });
    // The program offers machines from the control presets.
    MachineListDialog::PresetHooks presets;
    presets.newFromPreset = [] { return std::optional<MachineListDialog::PresetMachine>(); };
    dialog.UsePresets(std::move(presets));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.MachineGrid->setCurrentCell(2, 0);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const QString path = out.filePath(QStringLiteral("machine-list.png"));
    if (!dialog.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    return 0;
}
