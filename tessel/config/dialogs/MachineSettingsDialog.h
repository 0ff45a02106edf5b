#pragma once
// MachineSettingsDialog: every setting of one machine on four pages (File Specifications,
// Communication, Data Specifications, Filters). It edits the record it is given in place,
// and only on OK; Cancel, Esc and the close box leave it as it was. The caller saves.
//
// The handlers only move values between the controls and a MachineSettingsValues; filling,
// checking and writing back are the core functions of MachineSettingsValues.h.
//
// Beside the port list it shows the device that COM n opens on this PC (the port map), and
// its Device... button gives the port another device. The map is shared by every machine on
// that COM number: the dialog says so, and writes the map only on OK.
//
// Source files: MachineSettingsDialog.cpp (controls and pages), MachineSettingsHandlers.cpp
// (show, OK, Browse, focus and key handlers), MachineSettingsPort.cpp (the port's device).

#include "tessel/config/MachineConfig.h"
#include "tessel/config/MachineSettingsValues.h"
#include "tessel/config/dialogs/PortDevicePicker.h"
#include "tessel/platform/serial/PortMapEdits.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace tessel {

class SerialDeviceLister;

struct MachineSettingsContext {
    bool languageLoaded = false;
    // The port map of the configuration file; empty: no device is shown or chosen.
    QString portMapPath;
    // Where the Device... button finds the devices; nullptr: the PC's own serial devices.
    const SerialDeviceLister* deviceLister = nullptr;
};

class MachineSettingsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 250;

    MachineSettingsDialog(MachineConfig& machine, MachineSettingsContext context, QWidget* parent = nullptr);
    ~MachineSettingsDialog() override;

    // Handlers, named as on the form.
    void FormShow();
    void cmdOKClick();
    void cmdCancelClick();
    void cmdBrowseDnClick();
    void cmdBrowseUpClick();
    void cboxProtocolChange();
    // True when the key is discarded (anything typed but a digit or Backspace).
    bool txtDelayKeyPress(QKeyEvent* key);
    void txtDStartEnter(int tag);
    void txtUStartEnter(int tag);
    void txtDStartExit();
    void cboxPortChange();
    void cmdDeviceClick();

    // The values the controls show now.
    MachineSettingsValues ReadControls() const;
    // The text of the hint label for each trigger Tag (built-in or from the language file).
    const std::array<QString, 8>& HintTexts() const { return hintText; }

    // Chooses a device for a port (`mappedDevice`: its entry in the map, empty when it has
    // none). By default the port device picker over the context's lister; tests may replace it.
    std::function<PortDeviceChoice(int comNumber, const QString& mappedDevice)> pickDevice;

    // --- Controls, named as on the form ---
    QTabWidget* PageControl1 = nullptr;
    QWidget* tabFiles = nullptr;
    QWidget* tabComm = nullptr;
    QWidget* tabData = nullptr;
    QWidget* tabFilters = nullptr;

    QGroupBox* boxCapability = nullptr;
    QLabel* lblCapability = nullptr;
    QLabel* lblDirectory = nullptr;
    QLabel* lblExtension = nullptr;
    QCheckBox* cbDownLoad = nullptr;
    QCheckBox* cbUpLoad = nullptr;
    QLineEdit* txtDirDn = nullptr;
    QLineEdit* txtDirUp = nullptr;
    QPushButton* cmdBrowseDn = nullptr;
    QPushButton* cmdBrowseUp = nullptr;
    QLineEdit* txtExtDn = nullptr;
    QLineEdit* txtExtUp = nullptr;

    QGroupBox* boxCommunication = nullptr;
    QGroupBox* boxPort = nullptr;
    QComboBox* cboxPort = nullptr;
    QLabel* lblDevice = nullptr;
    QLabel* lblDeviceShared = nullptr;
    QPushButton* cmdDevice = nullptr;
    QGroupBox* boxSpeed = nullptr;
    QComboBox* cboxSpeed = nullptr;
    QGroupBox* boxDBits = nullptr;
    QComboBox* cboxDBits = nullptr;
    QGroupBox* boxSBits = nullptr;
    QComboBox* cboxSBits = nullptr;
    QGroupBox* boxParity = nullptr;
    QComboBox* cboxParity = nullptr;
    QGroupBox* boxHandshake = nullptr;
    QComboBox* cboxHandshake = nullptr;
    QGroupBox* boxProtocol = nullptr;
    QComboBox* cboxProtocol = nullptr;
    QGroupBox* boxDelay = nullptr;
    QLineEdit* txtDelay = nullptr;

    QGroupBox* boxEOB = nullptr;
    QComboBox* cboxEOB = nullptr;
    QGroupBox* boxCharCode = nullptr;
    QComboBox* cboxCharCode = nullptr;
    QGroupBox* boxTriggers = nullptr;
    QLabel* lblTrigDownload = nullptr;
    QLabel* lblTrigUpload = nullptr;
    std::array<QLabel*, 4> lblTrigRows{};      // Start:, Ready:, Stop:, End:
    QLineEdit* txtDStart = nullptr;
    QLineEdit* txtDReady = nullptr;
    QLineEdit* txtDStop = nullptr;
    QLineEdit* txtDEnd = nullptr;
    QLineEdit* txtUStart = nullptr;
    QLineEdit* txtUReady = nullptr;
    QLineEdit* txtUStop = nullptr;
    QLineEdit* txtUEnd = nullptr;
    std::array<QLineEdit*, 8> triggerEdits{};  // by Tag
    QStackedWidget* pictures = nullptr;        // exactly one of the three in front
    QLabel* picDown = nullptr;
    QLabel* picUp = nullptr;
    QLabel* picNone = nullptr;
    QGroupBox* boxLeader = nullptr;
    QCheckBox* cboxLeader = nullptr;
    QCheckBox* cboxTrailer = nullptr;
    QLineEdit* txtLength = nullptr;
    QLabel* lblLength = nullptr;
    QLabel* lblHint = nullptr;

    QGroupBox* boxFilterDn = nullptr;
    QCheckBox* cboxDNulls = nullptr;
    QCheckBox* cboxDSpaces = nullptr;
    QCheckBox* cboxDComments = nullptr;
    QLabel* lblCharsDn = nullptr;
    QLineEdit* txtCFilterDn = nullptr;
    QGroupBox* boxFilterUp = nullptr;
    QCheckBox* cboxUNulls = nullptr;
    QCheckBox* cboxUSpaces = nullptr;
    QCheckBox* cboxUComments = nullptr;
    QLabel* lblCharsUp = nullptr;
    QLineEdit* txtCFilterUp = nullptr;

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateFileSpecifications();
    void CreateCommunication();
    void CreateDataSpecifications();
    void CreateFilters();
    void ApplyLanguage();
    void ShowValues(const MachineSettingsValues& values);
    void Browse(QLineEdit* folderEdit);
    // Tells the operator why OK was refused and puts the cursor where the fault is.
    void Refuse(const SettingsCheck& check);
    QLineEdit* EditOf(SettingsField field) const;
    QString FieldName(SettingsField field) const;
    void ShowPortDevice();
    PortDeviceChoice RunDevicePicker(int comNumber, const QString& mappedDevice);
    // The port map changes chosen with Device...; false when they could not be written.
    bool WritePortMap();

    MachineConfig& machine;
    MachineSettingsContext context;
    PortMapEdits portMap;
    std::array<QString, 8> hintText;
    bool filled = false;
};

} // namespace tessel
