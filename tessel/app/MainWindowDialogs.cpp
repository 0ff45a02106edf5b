// Menu commands that open the other windows (machine settings, machine list, terminal,
// review). Each window is created for one modal showing and freed right after.

#include "tessel/app/MainWindow.h"
#include "tessel/app/MenuColumns.h"
#include "tessel/config/dialogs/MachineListDialog.h"
#include "tessel/config/dialogs/MachineSettingsDialog.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/review/RestartTexts.h"
#include "tessel/review/ReviewWindow.h"
#include "tessel/transfer/DownloadPreparation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>

#include "tessel/config/ConfigFile.h"
#include "tessel/config/ConfigSave.h"
#include "tessel/config/ProgramRulesStore.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/platform/system/TerminationRequest.h"
#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/terminal/TerminalWindow.h"

namespace tessel {

void MainWindow::EditMachine(int index)
{
    // The dialog edits the record in place and only on OK; the table is then saved, read
    // back, and the machine menus rebuilt from what the file really holds.
    MachineSettingsContext context;
    context.languageLoaded = languageLoaded;
    context.portMapPath = PortMapPathFor(configPath);
    MachineSettingsDialog dialog(machineTable.machines[index], context, this);
    dialog.setWindowTitle(QString::fromLatin1(machineTable.machines[index].name));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A failed write leaves the old file intact; the change holds in this session until a save
    // succeeds.
    [[maybe_unused]] const bool saved = SaveMachineTable(machineTable);
}

void MainWindow::mnuMachineListClick()
{
    const std::unique_ptr<MachineListDialog> dialog = CreateMachineListDialog();
    dialog->exec();
}

std::unique_ptr<MachineListDialog> MainWindow::CreateMachineListDialog()
{
    const SettingsStore store;
    auto dialog = std::make_unique<MachineListDialog>(
        machineTable, languageLoaded, [this](const MachineTable& confirmed) { return SaveMachineList(confirmed); },
        this, [&store](const QByteArray& name) { return ReadProgramRules(store, name); });
    MachineListDialog::PresetHooks hooks;
    hooks.newFromPreset = [this] { return NewMachineFromPreset(); };
    hooks.saveRules = [](const ProgramRulesChanges& changes) {
        SettingsStore rulesStore;
        ApplyProgramRulesChanges(rulesStore, changes);
        // The machines are saved; rules that could not be kept only mean no check offered.
        [[maybe_unused]] const bool kept = rulesStore.Flush();
    };
    dialog->UsePresets(std::move(hooks));
    return dialog;
}

bool MainWindow::SaveMachineTable(const MachineTable& table)
{
    const ConfigSaveResult saved = SaveConfiguration(table);
    if (saved.written < 0)
        return false;
    machineTable.machines = saved.table.machines;
    machineTable.machineCount = saved.written;
    EnableSubmenu(mnuConfigEdit, false);
    if (ReadConfigFile(configPath, machineTable, configReporter, &configState) > 0)
        RebuildMachineMenus();
    // Taking the other Tessel's machines over may have moved the chosen machine's number.
    if (saved.merged && session->Direction() != TransferDirection::None)
        cmdResetClick();
    return true;
}

ConfigSaveResult MainWindow::SaveConfiguration(const MachineTable& table)
{
    const ConfigSaveResult saved = SaveConfigFile(configPath, table, configState, [this] {
        const int chosen = AppDialogs().Choose(ConfigChangedText(configPath),
                                               {QStringLiteral("Reload"), QStringLiteral("Overwrite"),
                                                QStringLiteral("Cancel")});
        return chosen == 0 ? ConfigConflictAnswer::Reload
             : chosen == 1 ? ConfigConflictAnswer::Overwrite
                           : ConfigConflictAnswer::Cancel;
    });
    if (saved.written < 0 && !saved.cancelled)
        ShowConfigWriteFailure(saved.reason);
    return saved;
}

QString ConfigChangedText(const QString& configPath)
{
    return QStringLiteral("The configuration file %1 was saved by another program (another Tessel?) since "
                          "Tessel read it.\n\nReload: take its machines and make this change again on top of "
                          "them.\nOverwrite: replace it with Tessel's machines; what the other program saved is "
                          "lost.\nCancel: save nothing now.")
        .arg(configPath);
}

void MainWindow::ShowConfigWriteFailure(const QString& reason)
{
    ShowMessageBox(QStringLiteral("The configuration file %1 could not be written. %2").arg(configPath, reason));
}

bool MainWindow::SaveMachineList(const MachineTable& confirmed)
{
    if (!SaveMachineTable(confirmed))
        return false;
    // A download or upload chosen before names its machine by index, and that index may now
    // belong to another machine.
    if (session->Direction() != TransferDirection::None)
        cmdResetClick();
    return true;
}

TerminalHost MainWindow::MakeTerminalHost()
{
    TerminalHost host;
    host.port = &session->ComPort1;
    host.table = &machineTable;
    host.lamps = lightControl;
    host.languageLoaded = languageLoaded;
    host.openPort = [this](const MachineConfig& settings) { return session->OpenPortWithSettings(settings); };
    host.saveTable = [this] {
        const ConfigSaveResult saved = SaveConfiguration(machineTable);
        if (saved.written >= 0 && saved.merged) {
            machineTable.machines = saved.table.machines;
            machineTable.machineCount = saved.table.machineCount;
            machineTable.currentMachine = saved.table.currentMachine;
            RebuildMachineMenus();
        }
        return saved.written;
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
    if (session->Commands().go != GoAction::Connect)
        cmdResetClick();
}

void MainWindow::mnuFileReviewClick()
{
    OpenReview(false);
}

void MainWindow::OpenReview(bool atLastStop)
{
    ReviewWindow review(session->File(), session->startBlock, session->downloadPrefix, session->restartChanged,
                        languageLoaded, this);
    OfferProgramCheck(review);
    // A program of a hundred megabytes takes a few seconds to read.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = review.LoadProgram();
    QGuiApplication::restoreOverrideCursor();
    if (!loaded) {
        // Tessel is ending: the event loop closes the window next, nothing to tell.
        if (TerminationRequested())
            return;
        // Moved or deleted since it was chosen: say so, and leave the restart settings alone.
        const FileFailure& failure = review.LoadFailure();
        ShowMessageBox(Text(kSourceUnreadable) + QStringLiteral("%1 (%2)").arg(failure.file, failure.reason));
        return;
    }
    SetRestartSource(review);
    if (atLastStop)
        review.StartAtLastStop();
    review.exec();
    session->startBlock = review.BlockNumber();
    const OperationLine operation = RestartOperation(session->startBlock, session->downloadPrefix);
    ShowOperation(operation.message, operation.rest);
}

} // namespace tessel
