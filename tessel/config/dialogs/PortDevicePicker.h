#pragma once
// PortDevicePicker: lists the serial devices present now and lets the operator give one
// COM number one of them. The list comes from a SerialDeviceLister; Refresh lists again
// after an adapter was plugged in.

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;

namespace tessel {

class SerialDeviceLister;

class PortDevicePicker : public QDialog {
    Q_OBJECT
public:
    PortDevicePicker(const SerialDeviceLister& lister, int comNumber, const QString& currentDevice,
                     QWidget* parent = nullptr);

    // The device chosen with OK; empty until then.
    QString ChosenDevice() const { return chosenDevice; }

    void FillList();
    void cmdOKClick();

    QLabel* lblPort = nullptr;
    QListWidget* listDevices = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    const SerialDeviceLister& lister;
    QString currentDevice;
    QString chosenDevice;
};

} // namespace tessel
