#pragma once
// MainWindow: Tessel's one main window. It holds the machine table, the paths derived at
// start-up and the status display, and is the view of one transfer session, which holds
// everything of the transfer; the work is done by the core functions and the session it
// calls (command line, machine menus, configuration files, placement, the transfer).
//
// Source files: MainWindow.cpp (controls, layout switch, minimised bit, close),
// MainWindowStartup.cpp (FormShow), MainWindowMenus.cpp (machine menus and menu commands),
// MainWindowStatus.cpp (status display and message boxes), MainWindowDialogs.cpp (commands that
// open the other windows), MainWindowTransfer.cpp (transfer commands and timers).

#include "tessel/app/AppConfigReporter.h"
#include "tessel/app/CommandLine.h"
#include "tessel/app/StartupPaths.h"
#include "tessel/config/ConfigFile.h"
#include "tessel/config/ConfigSave.h"
#include "tessel/config/MachineConfig.h"
#include "tessel/config/dialogs/MachineListDialog.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/history/TransferRecorder.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/lamps/LampController.h"
#include "tessel/platform/lamps/StatusLamp.h"
#include "tessel/platform/widgets/StatusLabel.h"
#include "tessel/terminal/TerminalWindow.h"
#include "tessel/transfer/TransferQuestions.h"
#include "tessel/transfer/TransferSession.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace tessel {

class HelpKeyFilter;
class MachineListDialog;
class ReviewWindow;
class TransferHistoryWindow;

// Where the window finds itself: its program file and arguments. Tests set these.
struct StartupEnvironment {
    QString programPath;
    QStringList arguments;      // the program path first, as main receives them
    QString userFolder;         // fallback folder for files beside the program; empty = ~/.config/tessel
    // The transfer history file; empty: history.sqlite in userFolder, or in the user's data
    // folder when userFolder is empty.
    QString historyPath;
    // Ends the program after the fatal configuration message (binary file damaged).
    std::function<void()> terminate;

    // The running program's own path and arguments.
    static StartupEnvironment FromApplication();
};

// Exit code when the window position and layout could not be saved.
constexpr int kExitSettingsNotSaved = 4;
// Exit code after the fatal configuration message.
constexpr int kExitConfigUnreadable = 1;

// The start-up message when a configuration file without a readable machine was replaced by
// the default file: it names the file and the copy it was kept as.
QString ConfigReplacedText(const QString& configPath, const QString& backupPath);
// The question when another program saved the configuration since Tessel read it.
QString ConfigChangedText(const QString& configPath);

class MainWindow : public QMainWindow, public TransferQuestions {
    Q_OBJECT
public:
    // Client area and the designed places of the controls.
    static constexpr int kClientWidth = 616;
    static constexpr int kClientHeight = 154;
    static constexpr int kPanel1Width = 525;
    static constexpr int kButtonWidth = 90;
    static constexpr int kButtonHeight = 28;
    static constexpr int kButtonsDesignedLeft = 527;
    static constexpr int kButtonsSwitchedBackLeft = 526; // where the layout switch puts them
    static constexpr std::array<int, 3> kButtonTops{0, 43, 86};
    // Tops of the operation, machine, file and status rows; the status line has room for two
    // lines down to the figure panels.
    static constexpr std::array<int, 4> kRowTops{4, 20, 36, 52};
    static constexpr int kPanel2Top = 84;
    static constexpr int kPanel2Height = 44;
    static constexpr int kHelpContextMain = 10;
    static constexpr int kHelpContextFile = 210;
    static constexpr int kHelpContextCommunicate = 220;
    static constexpr int kHelpContextConfigure = 230;
    static constexpr int kHelpContextHelp = 240;

    explicit MainWindow(StartupEnvironment environment = StartupEnvironment::FromApplication(),
                       QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up sequence; runs once, when the window is first shown.
    void FormShow();
    void ParseCommandLine();
    // Edit Machine submenu from the first `count` records; returns the items added.
    int BuildEditMachineMenu(int count);
    void BuildTransferMenus();
    void RebuildMachineMenus();
    // The layout switch of a double-click on the window background.
    void FormDblClick();
    void FormPaint();
    // Shutdown: returns the exit code it ended the event loop with (0, or 4).
    int FormClose();
    int ExitCode() const { return exitCode; }
    // True once FormClose ran: a window closed during start-up (a signal while a start-up
    // message box was open) must not go on into the main loop.
    bool Closed() const { return closed; }

    // Status display and message boxes.
    void ShowStatus(const Message& message);
    void ShowStatus(const Message& message, const QString& rest);
    void ClearStatus();
    void ShowOperation(const Message& message, const QString& rest = QString());
    void ShowMessageBox(const Message& message);
    void ShowMessageBox(const QString& text);

    // Menu commands.
    void mnuFileClick();
    void mnuFileExitClick();
    void mnuFileReviewClick();
    void mnuConfigEditMachClick(QAction* item);
    void mnuMachineListClick();
    // The machine list dialog as the menu opens it, wired to SaveMachineList, offering
    // machines from the control presets and keeping their program rules.
    std::unique_ptr<MachineListDialog> CreateMachineListDialog();
    // Preset... in the machine list: the operator picks a control family and confirms its
    // settings in the settings dialog (MainWindowPresets.cpp). Nothing when cancelled or when
    // the presets file cannot be read (said in a message box).
    std::optional<MachineListDialog::PresetMachine> NewMachineFromPreset();
    // OK in the machine list: writes the confirmed table, then takes it, reads the file back
    // and rebuilds the machine menus. False, with a message box naming the file and the reason,
    // when the file could not be written; the table and the menus then stay as they were.
    bool SaveMachineList(const MachineTable& confirmed);
    // Writes `table` as the configuration file, takes it, reads the file back and rebuilds the
    // machine menus. False, with the message box, when the file could not be written.
    [[nodiscard]] bool SaveMachineTable(const MachineTable& table);
    // The message box of a configuration file that could not be written, with the reason.
    void ShowConfigWriteFailure(const QString& reason);
    // Writes the table, asking what to do when another program saved the file meanwhile;
    // a failure is shown, a Cancel is not.
    ConfigSaveResult SaveConfiguration(const MachineTable& table);
    void mnuCommTerminalClick();
    // What the terminal window uses of this window: port, machine table, lamps, status line.
    TerminalHost MakeTerminalHost();
    void mnuHHelpClick();
    void mnuHAboutClick();
    void ShowHelp(int context);
    // Opens the Transfer History window, or brings it to the front (MainWindowHistory.cpp).
    void mnuFileHistoryClick();
    // Review at the block where the download that lost its line or was reset stopped, moved
    // back, as the start block; that download chosen again first where Reset cleared it
    // (MainWindowResume.cpp).
    void mnuFileResumeClick();

    // The program check (MainWindowProgramCheck.cpp): offered in the review window for the
    // chosen machine, and run before Transmit when the machine's rules ask for it. False when
    // it found something and the operator did not choose Send Anyway.
    void OfferProgramCheck(ReviewWindow& review);
    [[nodiscard]] bool ProgramCheckAllowsTransmit();

    // Transfer commands (MainWindowTransfer.cpp).
    void cmdGoClick();
    void cmdResetClick();
    void cmdStopClick();
    void mnuCommDownloadClick(QAction* item);
    void mnuCommUploadClick(QAction* item);

    // What the transfer session asks (MainWindowTransfer.cpp): the file dialogs and message boxes.
    QString ChooseDownloadFile(const MachineConfig& machine) override;
    QString ChooseUploadFile(const MachineConfig& machine) override;
    void ReportFailure(const QString& text) override;

    // --- State (public: the other windows read and write it while they are open) ---
    StartupEnvironment environment;
    MachineTable machineTable;
    ConfigFileState configState;
    // Shows the configuration readers' messages (200, and 221 which ends the program).
    AppConfigReporter configReporter;
    QString configPath;
    QString binaryConfigPath;
    QString translationPath;
    QString helpPath;
    QString languagePath;
    QString presetsPath;
    bool languageLoaded = false;
    quint32 layoutFlags = 0;
    QString cmdLineFile;
    QString cmdLineConfig;
    QString cmdLineMachine;

    // The transfer this window shows and commands: the port, the protocol and everything of
    // the transfer live there.
    using GoAction = tessel::GoAction;
    std::unique_ptr<TransferSession> session;

    // --- Controls, named as on the form ---
    QWidget* background = nullptr;   // the client area
    QFrame* Panel1 = nullptr;
    QLabel* lblOperationWord = nullptr;
    QLabel* lblMachineWord = nullptr;
    QLabel* lblFilenameWord = nullptr;
    QLabel* lblStatusWord = nullptr;
    QLabel* lblOperation = nullptr;
    QLabel* lblMachine = nullptr;
    QLabel* lblFilename = nullptr;
    QLabel* lblStatus = nullptr;   // a StatusLabel: shows every text whole (wrapped, or in smaller type)
    QFrame* Panel2 = nullptr;
    QLabel* lblCharsTotal = nullptr;
    QLabel* panCharsTotal = nullptr;
    QLabel* lblCharsTransferred = nullptr;
    QLabel* panCharsTransferred = nullptr;
    QLabel* lblElapsedTime = nullptr;
    QLabel* panElapsedTime = nullptr;
    QLabel* lblRemainingTime = nullptr;
    QLabel* panRemainingTime = nullptr;
    QLabel* lblCPS = nullptr;
    QLabel* panCPS = nullptr;
    QFrame* panelLights = nullptr;
    QLabel* lblDSR = nullptr;
    QLabel* lblRX = nullptr;
    QLabel* lblTX = nullptr;
    StatusLamp* light1 = nullptr;   // DSR
    StatusLamp* light2 = nullptr;   // received data
    StatusLamp* light3 = nullptr;   // sent data
    QLabel* lblAlarm = nullptr;     // over the lamps, in red: the last transfer failed or lost its line
    LampController* lightControl = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cmdGo = nullptr;
    QPushButton* cmdReset = nullptr;
    QPushButton* cmdStop = nullptr;
    QTimer* Timer1 = nullptr;   // the session's timers
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuFileReview = nullptr;
    QAction* mnuFileHistory = nullptr;
    QAction* mnuFileResume = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuCommunicate = nullptr;
    QMenu* mnuCommDownload = nullptr;
    QMenu* mnuCommUpload = nullptr;
    QAction* mnuCommTerminal = nullptr;
    QMenu* mnuConfigure = nullptr;
    QMenu* mnuConfigEdit = nullptr;
    QAction* mnuMachineList = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHHelp = nullptr;
    QAction* mnuHAbout = nullptr;

    bool Panel1AlignedRight() const { return panel1AlignedRight; }

    // The transfer history (MainWindowHistory.cpp): written on its own thread; the line about
    // the last transfer in the progress bar's place; the history window while it is open.
    std::unique_ptr<TransferHistory> history;
    QLabel* lblLastTransfer = nullptr;
    QPointer<TransferHistoryWindow> historyWindow;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    void PlacePanelsAndButtons();
    // Places the figure titles beside their boxes, in columns as wide as the titles.
    void LayOutFigures();
    void ApplyLanguageCaptions();
    // Left and Top, before the window is first shown; the layout and minimised bits at start-up.
    void RestorePosition();
    void RestorePlacement();
    void LoadConfiguration();
    void ChooseCommandLineMachine();
    // Ends the window's part in the transfer at shutdown (MainWindowTransfer.cpp).
    void ShutdownTransfer();
    // Sets up the window's part in the transfer at the end of start-up (MainWindowTransfer.cpp).
    void SetUpTransfer();
    // The window as the session's view (MainWindowTransfer.cpp).
    void ShowSession();
    void ShowChoice();
    void ShowCommands();
    // Puts the keyboard on Go when a step waits for it (after a choice, after Connect).
    void FocusNextStep(const SessionCommands& commands);
    void ShowFigure(TransferFigure figure, const QString& text);
    void ShowLamps(LampMode mode);
    void ShowAlarm(TransferAlarm alarm);
    // A Download or Upload menu item's machine becomes the current one; returns its index.
    int ChooseMachine(const QAction* item);
    void EditMachine(int index);

    // The transfer history (MainWindowHistory.cpp): the session writes the rows; the window
    // opens the file, shows the line about the last transfer and the history's messages.
    void OpenTransferHistory();
    void CloseTransferHistory();
    TransferRecorder& Recorder();
    void ShowTransferSummary(const QString& text);
    void ClearTransferSummary();
    void ShowHistoryMessage();
    void RecordingChanged(bool recording);
    std::unique_ptr<TransferRecorder> recorder;
    QString pendingHistoryMessage;

    // The review window for the chosen download; at the last stop for Resume.
    void OpenReview(bool atLastStop);
    // Resume (MainWindowResume.cpp): offered from the end of a download that lost its line or
    // was reset until the next transfer starts.
    struct ResumeOffer {
        int machineIndex = 0;
        QString machine;
        QString file;
        QByteArray prefix;   // the prefix that download sent
    };
    void SetUpResume();
    void UpdateResumeOffer(bool recording);
    void ShowResumeOffer();
    // What the review window's Last Stop reads: the machine, the history, the prefix sent.
    void SetRestartSource(ReviewWindow& review);
    std::optional<ResumeOffer> resumeOffer;
    QByteArray transmittedPrefix;   // the prefix of the transfer that runs

    // Closing while a transfer runs asks first; the question does not hold the transfer.
    QString QuitQuestion();
    bool quitQuestionOpen = false;

    // The Go step that was last given the keyboard: each step takes it once, so an operator
    // who moves on to another button keeps it there.
    std::optional<GoAction> focusedStep;

    bool shown = false;
    bool positionRestored = false;
    bool panel1AlignedRight = false;
    bool closed = false;
    int exitCode = 0;
    HelpKeyFilter* helpKey = nullptr;
};

} // namespace tessel
