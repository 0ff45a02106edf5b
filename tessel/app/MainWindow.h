#pragma once
// MainWindow: Tessel's one main window. It holds the machine table, the paths derived at
// start-up, the transfer state and the status display; the work is done by the core
// functions it calls (command line, machine menus, configuration files, placement).
//
// Source files: MainWindow.cpp (controls, layout switch, minimised bit, close),
// MainWindowStartup.cpp (FormShow), MainWindowMenus.cpp (machine menus and menu commands),
// MainWindowStatus.cpp (status display and message boxes), MainWindowDialogs.cpp (commands that
// open the other windows), MainWindowTransfer.cpp (transfer commands and timers).

#include "tessel/app/AppConfigReporter.h"
#include "tessel/app/CommandLine.h"
#include "tessel/app/StartupPaths.h"
#include "tessel/config/ConfigFile.h"
#include "tessel/config/MachineConfig.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/history/TransferRecorder.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/lamps/LampController.h"
#include "tessel/platform/lamps/StatusLamp.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/widgets/StatusLabel.h"
#include "tessel/protocol/ProtocolComponent.h"
#include "tessel/terminal/TerminalWindow.h"
#include "tessel/transfer/CodeTable.h"
#include "tessel/transfer/ComPortLine.h"
#include "tessel/transfer/FinishOutcome.h"
#include "tessel/transfer/MachineHandshake.h"
#include "tessel/transfer/TransferClock.h"
#include "tessel/transfer/TransferFlags.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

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
class TransferHistoryWindow;

// Where the window finds itself: its program file and arguments. Tests set these.
struct StartupEnvironment {
    QString programPath;
    QStringList arguments;      // the program path first, as main receives them
    QString userFolder;         // fallback folder for files beside the program; empty = ~/.config/tessel
    // The transfer history file; empty: beside the program, or in userFolder (empty: the
    // user's data folder) when the program's folder cannot be written.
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

class MainWindow : public QMainWindow {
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
    // The machine list dialog as the menu opens it, wired to SaveMachineList.
    std::unique_ptr<MachineListDialog> CreateMachineListDialog();
    // OK in the machine list: writes the confirmed table, then takes it, reads the file back
    // and rebuilds the machine menus. False, with a message box naming the file and the reason,
    // when the file could not be written; the table and the menus then stay as they were.
    bool SaveMachineList(const MachineTable& confirmed);
    // Writes `table` as the configuration file, takes it, reads the file back and rebuilds the
    // machine menus. False, with the message box, when the file could not be written.
    [[nodiscard]] bool SaveMachineTable(const MachineTable& table);
    // The message box of a configuration file that could not be written, with the reason.
    void ShowConfigWriteFailure(const QString& reason);
    void mnuCommTerminalClick();
    // What the terminal window uses of this window: port, machine table, lamps, status line.
    TerminalHost MakeTerminalHost();
    void mnuHHelpClick();
    void mnuHAboutClick();
    void ShowHelp(int context);
    // Opens the Transfer History window, or brings it to the front (MainWindowHistory.cpp).
    void mnuFileHistoryClick();

    // Transfer commands (MainWindowTransfer.cpp).
    void cmdGoClick();
    void cmdResetClick();
    void cmdStopClick();
    void mnuCommDownloadClick(QAction* item);
    void mnuCommUploadClick(QAction* item);
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();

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
    bool languageLoaded = false;
    quint32 layoutFlags = 0;
    QString cmdLineFile;
    QString cmdLineConfig;
    QString cmdLineMachine;
    // End of block for eob 0, 1 and 2.
    const std::array<QByteArray, 3> eobSequences{QByteArray("\r\n"), QByteArray("\r"), QByteArray("\n")};

    // Transfer state (MainWindowTransfer.cpp). The flags live together so the transfer engine's
    // loops can test them; the names below are the window's own view of them.
    int transferDirection = 0;  // 0 none, 1 download, 2 upload
    QString preparedPath;
    int startBlock = 0;
    QByteArray downloadPrefix;
    bool restartChanged = false;
    TransferFlags transferFlags;
    bool& awaitingTrigger = transferFlags.awaitingTrigger;
    bool& resetRequested = transferFlags.resetRequested;
    bool& sendActive = transferFlags.sendActive;
    bool& cancelRequested = transferFlags.cancelRequested;
    bool& stopRequested = transferFlags.stopRequested;
    bool& delayPending = transferFlags.delayPending;
    bool& protocolFinished = transferFlags.protocolFinished;
    bool& endStringSeen = transferFlags.endStringSeen;
    bool& savePending = transferFlags.savePending;
    qint64 totalChars = 0;
    qint64 sentChars = 0;
    CodeTable codeTable{};
    char eolChar = '\n';
    QString transferFile;       // the program to download, or the file an upload is saved to
    enum class GoAction { Connect, Transmit, Receive };
    GoAction goAction = GoAction::Connect;  // what the Go button does; its caption shows it
    bool transferRunning = false;           // from a Go press to the end of the transfer

    // The serial port and the protocol component on it (the protocol goes first at exit).
    ComPort ComPort1;
    ProtocolComponent Protocol1;

    // Transfer operations (MainWindowTransfer.cpp).
    [[nodiscard]] bool OpenMachinePort();
    // OpenMachinePort with the line settings of a record (the terminal's).
    [[nodiscard]] bool OpenPortWithSettings(const MachineConfig& settings);
    [[nodiscard]] bool SelectProtocol();
    [[nodiscard]] bool PrepareDownload();
    [[nodiscard]] bool StartDownload();
    void SendPreparedFile();
    void ShowSendProgress();
    [[nodiscard]] bool StartUpload();
    [[nodiscard]] bool SaveUpload();
    void UpdateTransferTimes(qint64 total, qint64 sent);
    void ComPort1TriggerData(TriggerHandle handle);
    // The watch on the received program has seen the upload End string.
    void UploadEndArrived();
    void ComPort1TriggerLineError(uint16_t errors);
    void Protocol1ProtocolStatus(uint16_t options);
    void Protocol1ProtocolFinish(int errorCode);
    void Protocol1ProtocolError(int errorCode);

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
    LampController* lightControl = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cmdGo = nullptr;
    QPushButton* cmdReset = nullptr;
    QPushButton* cmdStop = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuFileReview = nullptr;
    QAction* mnuFileHistory = nullptr;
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
    // Transfer helpers (MainWindowTransfer.cpp).
    void WireTransfer();
    const MachineConfig& CurrentMachine() const;
    void SetGoAction(GoAction action);
    void SetTransferRunning(bool running);
    void SetLights(bool monitoring);   // lamp monitoring on or off
    void LightsOff();                  // monitoring off and every lamp dark (Reset)
    [[nodiscard]] bool EndHandshake(bool ignoreCase, bool ownLoop);
    void LineLost();
    // On failure the message box is shown and `failure` (when given) gets its text on one line.
    [[nodiscard]] bool SaveUploadNow(bool removeXmodemFill, QString* failure = nullptr);
    std::unique_ptr<ComPortLine> comLine;
    std::unique_ptr<MachineHandshake> handshake;
    TransferClock transferClock;
    bool saveRemovesFill = false;
    void EditMachine(int index);

    // Transfer history hooks (MainWindowHistory.cpp). A row starts at Transmit or Receive and
    // ends where the transfer does; an empty status text means the status line as it reads.
    void OpenTransferHistory();
    void CloseTransferHistory();
    TransferRecorder& Recorder();
    void RecordTransferStart();
    void RecordTransferEnd(TransferOutcome outcome, const QString& statusText = QString());
    void RecordFinish(FinishText text);
    void RecordUploadSave(bool saved, const QString& file);
    void ShowTransferSummary(const QString& text);
    void ClearTransferSummary();
    void ShowHistoryMessage();
    std::unique_ptr<TransferRecorder> recorder;
    bool historyOwnLoop = false;
    QString pendingHistoryMessage;

    bool shown = false;
    bool positionRestored = false;
    bool panel1AlignedRight = false;
    bool closed = false;
    int exitCode = 0;
    HelpKeyFilter* helpKey = nullptr;
};

} // namespace tessel
