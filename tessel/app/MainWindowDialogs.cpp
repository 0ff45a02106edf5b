// Menu commands that open the other windows (machine settings, machine list, terminal,
// review). Each window is created for one modal showing and freed right after.

#include "tessel/app/MainWindow.h"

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

void MainWindow::mnuCommTerminalClick()
{
    // The terminal window is not built yet; its menu item stays disabled.
}

void MainWindow::mnuFileReviewClick()
{
    // The review window is not built yet.
}

} // namespace tessel
