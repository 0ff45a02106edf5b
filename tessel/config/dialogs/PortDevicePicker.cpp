#include "tessel/config/dialogs/PortDevicePicker.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/serial/SerialDeviceList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessel {

namespace {
constexpr int kPathRole = Qt::UserRole;
}

PortDevicePicker::PortDevicePicker(const SerialDeviceLister& lister, int comNumber, const QString& currentDevice,
                                   QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      lister(lister), currentDevice(currentDevice)
{
    setObjectName(QStringLiteral("PortDevicePicker"));
    setWindowTitle(QStringLiteral("COM %1").arg(comNumber));
    lblPort = new QLabel(this);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    lblPort->setTextFormat(Qt::PlainText);
    lblPort->setText(QStringLiteral("COM %1 is now %2. Serial devices on this computer:").arg(comNumber).arg(currentDevice));
    lblPort->setWordWrap(true);
    listDevices = new QListWidget(this);
    listDevices->setObjectName(QStringLiteral("listDevices"));
    listDevices->setMinimumSize(520, 160);
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdOK = new QPushButton(Text(msg::Ok), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(Text(msg::Cancel), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* button : {cmdRefresh, cmdOK, cmdCancel})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRefresh);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPort);
    layout->addWidget(listDevices, 1);
    layout->addLayout(buttons);

    connect(cmdRefresh, &QPushButton::clicked, this, &PortDevicePicker::FillList);
    connect(cmdOK, &QPushButton::clicked, this, &PortDevicePicker::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(listDevices, &QListWidget::itemDoubleClicked, this, &PortDevicePicker::cmdOKClick);
    connect(listDevices, &QListWidget::currentRowChanged, this, [this](int row) { cmdOK->setEnabled(row >= 0); });
    FillList();
}

void PortDevicePicker::FillList()
{
    listDevices->clear();
    for (const SerialDeviceInfo& device : lister.Devices()) {
        auto* item = new QListWidgetItem(SerialDeviceLabel(device), listDevices);
        item->setData(kPathRole, device.path);
        if (device.path == currentDevice || device.systemPath == currentDevice)
            listDevices->setCurrentItem(item);
    }
    cmdOK->setEnabled(listDevices->currentRow() >= 0);
}

void PortDevicePicker::cmdOKClick()
{
    const QListWidgetItem* item = listDevices->currentItem();
    if (!item)
        return;
    chosenDevice = item->data(kPathRole).toString();
    accept();
}

} // namespace tessel
