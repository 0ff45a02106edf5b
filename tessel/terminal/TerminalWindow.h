#pragma once
// The terminal window: the operator picks line settings, opens the port, types characters
// that go straight to the line and watches what comes back, control characters made
// visible. The traffic can be logged; the log viewer shows the log when the window closes.
//
// The window has no port of its own: it works on the main window's port, machine table and
// lamps, which the host hands it. It is created for one modal showing.

#include "tessel/config/MachineConfig.h"
#include "tessel/terminal/ControlDisplay.h"
#include "tessel/terminal/LineWatch.h"
#include "tessel/terminal/TerminalLog.h"
#include "tessel/terminal/TerminalSettings.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tessel {

class ComPort;
class LampController;
class TerminalView;

// What the terminal uses of the main window.
struct TerminalHost {
    ComPort* port = nullptr;
    MachineTable* table = nullptr;
    LampController* lamps = nullptr;
    bool languageLoaded = false;
    // Opens the port with these line settings and puts the outcome on the status line.
    std::function<bool(const MachineConfig&)> openPort;
    // Saves the machine table; the new machineCount, or -1 (the host has told the operator).
    std::function<int()> saveTable;
    std::function<void()> clearStatus;
    // The records moved (a terminal entry was put in front of them).
    std::function<void()> tableChanged;
};

class TerminalWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 600;
    static constexpr int kClientHeight = 335;
    // The received text's view across the top, over the settings.
    static constexpr int kViewHeight = 200;

    explicit TerminalWindow(TerminalHost host, QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // Shows the log when the window closes; the default runs the log viewer modally.
    // `incomplete` is why the log lacks something (empty: it is whole). Tests put their own here.
    std::function<void(const QString& path, const QString& incomplete)> showLog;

    // Event handlers, named as on the form.
    void FormShow();
    void cmdOpenPortClick();
    void cmdClosePortClick();
    // One character typed into the view; true when it was taken (the port is open).
    bool txtTermKeyPress(QChar key);
    void optStdClick();
    void cmdClearClick();
    void cmdCloseClick();
    void FormCloseQuery();
    // The port's data-available event: `count` received characters wait.
    void ComPort1TriggerAvail(int count);
    // Types `text` into the line as the keyboard would, line ends as Enter; what does not fit
    // in the port's output yet follows as the line takes it.
    void PasteText(const QString& text);

    // Window state.
    enum class Direction { None, In, Out, Reopened };
    Direction direction = Direction::None;
    DisplayMode displayMode = DisplayMode::Standard;
    QString inMarker;
    QString outMarker;
    MnemonicTable mnemonics{};
    int terminalEntry = -1;
    bool logging = false;
    QString LogPath() const { return log.Path(); }

    // Controls, named as on the form.
    TerminalView* txtTerm = nullptr;
    QGroupBox* boxPort = nullptr;
    QGroupBox* boxSpeed = nullptr;
    QGroupBox* boxDBits = nullptr;
    QGroupBox* boxSBits = nullptr;
    QGroupBox* boxParity = nullptr;
    QGroupBox* boxHandshake = nullptr;
    QComboBox* cboxPort = nullptr;
    QComboBox* cboxSpeed = nullptr;
    QComboBox* cboxDBits = nullptr;
    QComboBox* cboxSBits = nullptr;
    QComboBox* cboxParity = nullptr;
    QComboBox* cboxHandshake = nullptr;
    QPushButton* cmdOpenPort = nullptr;
    QPushButton* cmdClosePort = nullptr;
    QCheckBox* cbCRLFout = nullptr;
    QCheckBox* cbEcho = nullptr;
    QCheckBox* cbLogOut = nullptr;
    QGroupBox* boxCC = nullptr;
    QRadioButton* optStd = nullptr;
    QRadioButton* optExp = nullptr;
    QRadioButton* optNone = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdClose = nullptr;
    // The line diagnosis (TerminalWindowDiagnosis.cpp): shown under the view when the
    // characters received look like another line format than the one opened.
    QLabel* lblDiagnosis = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void ApplyLanguage();
    void LayOutLowRow();
    void ShowSettings(const TerminalSettings& settings);
    TerminalSettings ShownSettings() const;
    void SetPortControls(bool open);
    void ChangeDirection(Direction to);
    void WriteOpeningEntry();
    bool PortOpen() const;
    // Hands the pasted keys to the line while the output has room for them.
    void TypePasted();
    void CreateDiagnosisLine();
    void StartLineWatch(const MachineConfig& opened);
    void WatchReceived(const QByteArray& received);
    void ShowDiagnosis(const QString& text);

    TerminalHost host;
    TerminalLog log;
    bool logUnavailable = false;   // the log file could not be made; the terminal goes on
    bool shown = false;
    bool closing = false;
    int callerMachine = 0;         // the main window's current machine, given back at the end
    QMetaObject::Connection receiveConnection;
    QString pasted;        // pasted keys that wait for room in the port's output
    QTimer pasteTimer;
    LineWatch lineWatch;
};

} // namespace tessel
