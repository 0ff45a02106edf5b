// Menu commands that open the other windows (machine settings, machine list, terminal,
// review). Each window is created for one modal showing and freed right after.

#include "tessel/app/MainWindow.h"

#include "tessel/config/ConfigFile.h"
#include "tessel/terminal/TerminalWindow.h"

namespace tessel {

void MainWindow::EditMachine(int index)
{
    // The machine settings dialog edits machineTable.machines[index] in place; on OK the
    // table is written, read back and the machine menus rebuilt. It is not built yet.
    Q_UNUSED(index);
}

void MainWindow::mnuMachineListClick()
{
    // The machine list dialog is not built yet; its menu item stays disabled.
}

TerminalHost MainWindow::MakeTerminalHost()
{
    TerminalHost host;
    host.port = &ComPort1;
    host.table = &machineTable;
    host.lamps = lightControl;
    host.languageLoaded = languageLoaded;
    host.openPort = [this](const MachineConfig& settings) { return OpenPortWithSettings(settings); };
    host.saveTable = [this] {
        QString reason;
        const int count = WriteConfigFile(configPath, machineTable, &configState, &reason);
        if (count < 0)
            ShowMessageBox(QStringLiteral("%1: %2").arg(configPath, reason));
        return count;
    };
    host.clearStatus = [this] { ClearStatus(); };
    host.tableChanged = [this] { RebuildMachineMenus(); };
    return host;
}

void MainWindow::mnuCommTerminalClick()
{
    {
        TerminalWindow terminal(MakeTerminalHost(), this);
        terminal.exec();
    }
    // The terminal used the port: a transfer that was connected must start again.
    if (goAction != GoAction::Connect)
        cmdResetClick();
}

void MainWindow::mnuFileReviewClick()
{
    // The review window is not built yet.
}

} // namespace tessel
