// Menu commands that open the other windows (machine settings, machine list, terminal,
// review). Each window is created for one modal showing and freed right after.

#include "tessel/app/MainWindow.h"
#include "tessel/review/RestartTexts.h"
#include "tessel/review/ReviewWindow.h"
#include "tessel/transfer/DownloadPreparation.h"

#include <QGuiApplication>
#include <QLabel>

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
    const QString program = transferFile.isEmpty() ? lblFilename->text() : transferFile;
    ReviewWindow review(program, startBlock, downloadPrefix, restartChanged, languageLoaded, this);
    // A program of a hundred megabytes takes a few seconds to read.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = review.LoadProgram();
    QGuiApplication::restoreOverrideCursor();
    if (!loaded) {
        // Moved or deleted since it was chosen: say so, and leave the restart settings alone.
        const FileFailure& failure = review.LoadFailure();
        ShowMessageBox(Text(kSourceUnreadable) + QStringLiteral("%1 (%2)").arg(failure.file, failure.reason));
        return;
    }
    review.exec();
    startBlock = review.BlockNumber();
    const OperationLine operation = RestartOperation(startBlock, downloadPrefix);
    ShowOperation(operation.message, operation.rest);
}

} // namespace tessel
