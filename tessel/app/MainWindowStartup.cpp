// The start-up sequence of the main window, in the order the operator's shop relies on:
// language, placement, command line, paths, configuration, command-line file and machine.

#include "tessel/app/MachineMenus.h"
#include "tessel/app/MainWindow.h"
#include "tessel/app/MenuColumns.h"
#include "tessel/app/WindowPlacement.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/system/ProgramFiles.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/platform/widgets/ControlText.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

namespace tessel {

void MainWindow::FormShow()
{
    // 1. Language file and the numbered captions.
    languagePath = ShippedFile(environment.programPath, QStringLiteral(".lan"), environment.userFolder);
    languageLoaded = LoadLanguageFile(languagePath);
    if (languageLoaded)
        ApplyLanguageCaptions();

    // 2. Fresh layout and restart settings; nothing to transfer yet.
    layoutFlags = 0;
    session->startBlock = 0;
    EnableSubmenu(mnuCommUpload, false);
    EnableSubmenu(mnuCommDownload, false);

    // 3. Where the operator left the window.
    RestorePlacement();

    // 4. The -d box may be where the operator closed the program (Ctrl-C, a shutdown).
    ParseCommandLine();
    if (closed)
        return;

    // 5. Files.
    const StartupPaths paths = DeriveStartupPaths(environment.programPath, cmdLineConfig, environment.userFolder);
    configPath = paths.configPath;
    binaryConfigPath = paths.binaryConfigPath;
    translationPath = paths.translationPath;
    helpPath = paths.helpPath;
    presetsPath = paths.presetsPath;

    // 6. The key table is fixed in the configuration reader; the Edit Machine menu waits
    //    for a configuration.
    EnableSubmenu(mnuConfigEdit, false);

    // 7.
    LoadConfiguration();
    if (closed)
        return;

    // 8. A file named on the command line must be there, and be a file.
    if (!cmdLineFile.isEmpty()) {
        const QFileInfo file(cmdLineFile);
        if (file.exists() && file.isFile()) {
            session->OfferCommandLineFile(cmdLineFile);
        } else {
            ShowStatus(msg::FileNotFound, cmdLineFile);
            cmdLineFile.clear();
        }
    }

    // 9.
    ChooseCommandLineMachine();

    // 10.
    session->preparedPath.clear();
    SetUpTransfer();
    OpenTransferHistory();
    SetUpResume();
}

void MainWindow::ApplyLanguageCaptions()
{
    const std::pair<QObject*, Message> captions[] = {
        {cmdGo, msg::Connect},
        {lblOperationWord, msg::OperationTitle},
        {lblMachineWord, msg::MachineTitle},
        {lblFilenameWord, msg::FilenameTitle},
        {lblStatusWord, msg::StatusTitle},
        {lblCharsTotal, msg::CharactersTitle},
        {lblElapsedTime, msg::TimeElapsedTitle},
        {lblCharsTransferred, msg::TransferredTitle},
        {lblRemainingTime, msg::TimeRemainingTitle},
        {lblCPS, msg::CharsPerSecondTitle},
        {lblDSR, msg::DsrLamp},
        {lblRX, msg::RxLamp},
        {lblTX, msg::TxLamp},
        {cmdReset, msg::Reset},
        {cmdStop, msg::Stop},
        {mnuFile, msg::MenuFile},
        {mnuFileExit, msg::MenuExit},
        {mnuCommunicate, msg::MenuCommunicate},
        {mnuCommDownload, msg::MenuDownload},
        {mnuCommUpload, msg::MenuUpload},
        {mnuCommTerminal, msg::MenuTerminal},
        {mnuConfigure, msg::MenuConfigure},
        {mnuConfigEdit, msg::MenuEditMachine},
        {mnuHelp, msg::MenuHelp},
        {mnuHHelp, msg::MenuHelpOnTessel},
        {mnuHAbout, msg::MenuAbout},
        {mnuFileReview, msg::MenuReview},
        {mnuMachineList, msg::MenuMachineList},
    };
    for (const auto& [control, message] : captions)
        ReplaceCaption(control, message.number);
    LayOutFigures();  // a translated title may be longer
}

void MainWindow::RestorePosition()
{
    // A first run has no values; the window manager's place stays. Left and Top are the
    // client area's corner: under X11 the frame is known only once the window is shown, so
    // a frame's corner saved at close was taken for the client area's at the next start and
    // the window crept up by its title bar every time.
    const SettingsStore store;
    const WindowPlacement placement = ReadWindowPlacement(store);
    if (!placement.left)
        return;
    const QPoint place(*placement.left, placement.top ? *placement.top : geometry().y());
    // A place from another screen layout or scale may be off every screen now.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    setGeometry(QRect(PlaceOnScreens(QRect(place, size()), screens), size()));
}

void MainWindow::RestorePlacement()
{
    // Left and Top were given before the window was first shown (RestorePosition).
    const SettingsStore store;
    const WindowPlacement placement = ReadWindowPlacement(store);
    if (!placement.state)
        return;
    layoutFlags = *placement.state;
    if (layoutFlags & kLayoutButtonsLeft)
        FormDblClick();
    if (layoutFlags & kLayoutMinimised)
        setWindowState(windowState() | Qt::WindowMinimized);
}

void MainWindow::ParseCommandLine()
{
    const CommandLine parsed = tessel::ParseCommandLine(environment.arguments);
    for (const QString& shown : parsed.shownCommandLines)
        ShowMessageBox(shown);
    cmdLineFile = parsed.cmdLineFile;
    cmdLineConfig = parsed.cmdLineConfig;
    cmdLineMachine = parsed.cmdLineMachine;
}

void MainWindow::LoadConfiguration()
{
    if (ReadConfigFile(configPath, machineTable, configReporter, &configState) > 0) {
        RebuildMachineMenus();
        return;
    }
    const int records = ReadBinaryConfigFile(binaryConfigPath, machineTable, configReporter);
    if (records == kConfigUnreadable) {
        // The fatal message has been shown and the program ended; when it is kept alive
        // (tests), nothing more is read or written.
        closed = true;
        return;
    }
    if (records >= 1) {
        RebuildMachineMenus();
        return;
    }
    // A device, FIFO or folder named as the configuration is none, and no file of ours to
    // replace: the terminal's entry is kept in memory only.
    const QFileInfo config(configPath);
    if (config.exists() && !config.isFile()) {
        ShowStatus(msg::FileNotFound, configPath);
        machineTable.machines[0] = DefaultTerminalEntry();
        machineTable.machineCount = 1;
        return;
    }
    // No configuration: the default file holds only the terminal entry, so the menus stay
    // empty. A file that yielded no section is kept as <file>.bak by the writer, and the
    // operator is told, since its machines vanish from the menus.
    const bool replacing = config.exists();
    QString reason;
    if (!MakeFolderFor(configPath) || !WriteDefaultConfigFile(configPath, &reason)) {
        ShowConfigWriteFailure(reason);
    } else if (replacing) {
        ShowMessageBox(ConfigReplacedText(configPath, ConfigBackupPath(configPath)));
    }
    // The count is the table's own machineCount; an empty table leaves the menus empty.
    [[maybe_unused]] const int defaultRecords = ReadConfigFile(configPath, machineTable, configReporter, &configState);
}

QString ConfigReplacedText(const QString& configPath, const QString& backupPath)
{
    return QStringLiteral("The configuration file %1 holds no machine Tessel can read. It was kept as %2 "
                          "and replaced by a new file with the terminal's settings only.")
        .arg(configPath, backupPath);
}

void MainWindow::ChooseCommandLineMachine()
{
    if (cmdLineFile.isEmpty() || cmdLineMachine.isEmpty())
        return;
    machineTable.currentMachine = MatchMachine(machineTable, cmdLineMachine.toLatin1());
    if (machineTable.currentMachine == 0)
        return;
    session->ChooseCommandLineDownload(machineTable.currentMachine,
                                       machineTable.machines[machineTable.currentMachine]);
}

} // namespace tessel
