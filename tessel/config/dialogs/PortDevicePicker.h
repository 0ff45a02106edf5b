#pragma once
// PortDevicePicker: gives one COM number a device. It lists the serial devices present now
// (Refresh lists again after an adapter was plugged in), and takes a device path typed by the
// operator as well: a pseudo-terminal, a device under a name of its own (a udev link) or a
// network line is not in that list. Remove Entry takes the port out of the map, so it opens
// its default device again. A network line is typed as tcp://HOST:PORT or rfc2217://HOST:PORT;
// the picker shows the server and port it names, and takes no address it could not open.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tessel {

class SerialDeviceLister;

// What the operator chose for the port.
struct PortDeviceChoice {
    enum class Action { Cancelled, UseDevice, RemoveEntry };
    Action action = Action::Cancelled;
    QString device;   // for UseDevice
};

class PortDevicePicker : public QDialog {
    Q_OBJECT
public:
    // `mappedDevice`: the port's entry in the map; empty when the map does not name it.
    PortDevicePicker(const SerialDeviceLister& lister, int comNumber, const QString& mappedDevice,
                     QWidget* parent = nullptr);

    PortDeviceChoice Choice() const { return choice; }
    // The device chosen with OK; empty otherwise.
    QString ChosenDevice() const { return choice.device; }

    void FillList();
    void cmdOKClick();
    void cmdRemoveClick();

    QLabel* lblPort = nullptr;
    QListWidget* listDevices = nullptr;
    QLabel* lblDevicePath = nullptr;
    QLineEdit* txtDevice = nullptr;
    QLabel* lblNetwork = nullptr;   // what a typed network address is, or why it is none
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void SelectRowOf(const QString& path);
    void EnableOK();
    void ShowNetworkLine();

    const SerialDeviceLister& lister;
    PortDeviceChoice choice;
};

} // namespace tessel
