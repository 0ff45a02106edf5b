#include "tessel/config/dialogs/PortDevicePicker.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/serial/NetworkAddress.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/serial/SerialDeviceList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tessel {

namespace {
constexpr int kPathRole = Qt::UserRole;

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}
} // namespace

PortDevicePicker::PortDevicePicker(const SerialDeviceLister& lister, int comNumber, const QString& mappedDevice,
                                   QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      lister(lister)
{
    setObjectName(QStringLiteral("PortDevicePicker"));
    setWindowTitle(QStringLiteral("COM %1").arg(comNumber));
    lblPort = new QLabel(this);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    lblPort->setTextFormat(Qt::PlainText);
    const QString now = mappedDevice.isEmpty()
        ? QStringLiteral("COM %1 is now %2 (default).").arg(comNumber).arg(DefaultPortDevice(comNumber))
        : QStringLiteral("COM %1 is now %2.").arg(comNumber).arg(mappedDevice);
    lblPort->setText(now + QStringLiteral(" Serial devices on this computer:"));
    lblPort->setWordWrap(true);
    listDevices = new QListWidget(this);
    listDevices->setObjectName(QStringLiteral("listDevices"));
    listDevices->setMinimumSize(520, 160);
    lblDevicePath = new QLabel(QStringLiteral("&Device:"), this);
    lblDevicePath->setObjectName(QStringLiteral("lblDevicePath"));
    txtDevice = new QLineEdit(mappedDevice, this);
    txtDevice->setObjectName(QStringLiteral("txtDevice"));
    txtDevice->setPlaceholderText(DefaultPortDevice(comNumber));
    // One line of the map per port: a line break would end the entry.
    txtDevice->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\r\\n]*")), txtDevice));
    txtDevice->setToolTip(QStringLiteral("A device path, or a serial server: tcp://HOST:PORT (raw TCP) or "
                                         "rfc2217://HOST:PORT (RFC 2217)"));
    lblDevicePath->setBuddy(txtDevice);
    lblNetwork = new QLabel(this);
    lblNetwork->setObjectName(QStringLiteral("lblNetwork"));
    lblNetwork->setTextFormat(Qt::PlainText);
    cmdRefresh = Button(this, "cmdRefresh", QStringLiteral("Refresh"));
    cmdRemove = Button(this, "cmdRemove", QStringLiteral("Remove Entry"));
    cmdRemove->setEnabled(!mappedDevice.isEmpty());
    cmdOK = Button(this, "cmdOK", Text(msg::Ok));
    cmdCancel = Button(this, "cmdCancel", Text(msg::Cancel));

    auto* path = new QHBoxLayout;
    path->addWidget(lblDevicePath);
    path->addWidget(txtDevice, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdRemove);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPort);
    layout->addWidget(listDevices, 1);
    layout->addLayout(path);
    layout->addWidget(lblNetwork);
    layout->addLayout(buttons);

    connect(cmdRefresh, &QPushButton::clicked, this, &PortDevicePicker::FillList);
    connect(cmdRemove, &QPushButton::clicked, this, &PortDevicePicker::cmdRemoveClick);
    connect(cmdOK, &QPushButton::clicked, this, &PortDevicePicker::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(listDevices, &QListWidget::itemDoubleClicked, this, &PortDevicePicker::cmdOKClick);
    // A device picked in the list (click or arrow keys) goes into the entry.
    connect(listDevices, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> picked = listDevices->selectedItems();
        if (!picked.isEmpty())
            txtDevice->setText(picked.first()->data(kPathRole).toString());
    });
    connect(txtDevice, &QLineEdit::textEdited, this, &PortDevicePicker::SelectRowOf);
    connect(txtDevice, &QLineEdit::textChanged, this, &PortDevicePicker::EnableOK);
    connect(txtDevice, &QLineEdit::textChanged, this, &PortDevicePicker::ShowNetworkLine);
    FillList();
    EnableOK();
    ShowNetworkLine();
}

void PortDevicePicker::FillList()
{
    // The entry keeps what it holds; the list marks that device when it is present.
    const QString typed = txtDevice->text();
    const QSignalBlocker quiet(listDevices);
    listDevices->clear();
    for (const SerialDeviceInfo& device : lister.Devices()) {
        auto* item = new QListWidgetItem(SerialDeviceLabel(device), listDevices);
        item->setData(kPathRole, device.path);
        if (!typed.isEmpty() && (device.path == typed || device.systemPath == typed))
            listDevices->setCurrentItem(item);
    }
}

void PortDevicePicker::SelectRowOf(const QString& path)
{
    // The list shows which device the typed path is, or none when it is not listed.
    const QSignalBlocker quiet(listDevices);
    listDevices->clearSelection();
    listDevices->setCurrentRow(-1);
    for (int row = 0; row < listDevices->count(); ++row) {
        if (listDevices->item(row)->data(kPathRole).toString() == path.trimmed())
            listDevices->setCurrentRow(row);
    }
}

void PortDevicePicker::EnableOK()
{
    const QString device = txtDevice->text().trimmed();
    NetworkAddress address;
    cmdOK->setEnabled(!device.isEmpty() && (!IsNetworkLine(device) || ParseNetworkAddress(device, address)));
}

void PortDevicePicker::ShowNetworkLine()
{
    const QString device = txtDevice->text().trimmed();
    NetworkAddress address;
    QString unusable;
    if (!IsNetworkLine(device))
        lblNetwork->clear();
    else if (ParseNetworkAddress(device, address, &unusable))
        lblNetwork->setText(QStringLiteral("Network line: %1").arg(address.LineText()));
    else
        lblNetwork->setText(QStringLiteral("Not a network address Tessel can open: %1").arg(unusable));
}

void PortDevicePicker::cmdOKClick()
{
    const QString device = txtDevice->text().trimmed();
    if (device.isEmpty() || !cmdOK->isEnabled())
        return;
    choice = {PortDeviceChoice::Action::UseDevice, device};
    accept();
}

void PortDevicePicker::cmdRemoveClick()
{
    choice = {PortDeviceChoice::Action::RemoveEntry, QString()};
    accept();
}

} // namespace tessel
