// The port picker: the device behind the chosen COM port, and the Device... button that gives
// the port one of the serial devices present (pseudo-terminals stand in for them here), a
// device path typed in, or no entry at all. The choice goes to the port map when the settings
// are confirmed, every other line of the file kept byte for byte.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/dialogs/MachineSettingsDialog.h"
#include "tessel/config/dialogs/PortDevicePicker.h"
#include "tessel/config/dialogs/QtSerialDeviceLister.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/PortMap.h"
#include "tessel/platform/widgets/StatusLabel.h"
#include "tests/support/DialogsRecorder.h"
#include "tests/support/TestLine.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tessel;

namespace {

// Offers the slave ends of pseudo-terminal pairs as the PC's serial devices.
class PtyLister : public SerialDeviceLister {
public:
    QList<SerialDeviceInfo> devices;
    QList<SerialDeviceInfo> Devices() const override { return devices; }
};

// Runs `drive` on the modal port picker once it is up. Should the picker never come, or the
// drive leave it open, it is closed after a while so the test fails instead of hanging.
void WhenPickerIsUp(std::function<void(PortDevicePicker&)> drive)
{
    auto* waited = new QElapsedTimer;
    waited->start();
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, drive] {
        auto* picker = qobject_cast<PortDevicePicker*>(QApplication::activeModalWidget());
        if (picker) {
            drive(*picker);
        } else if (waited->elapsed() < 20000) {
            return;
        }
        if (auto* still = qobject_cast<PortDevicePicker*>(QApplication::activeModalWidget()))
            still->reject();
        poll->stop();
        poll->deleteLater();
        delete waited;
    });
    poll->start();
}

class PortPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearMessageTable();
        ASSERT_TRUE(dir.isValid());
        for (auto& line : lines) {
            line = std::make_unique<test::PtyLine>();
            ASSERT_TRUE(line->Ok()) << line->Error().toStdString();
            SerialDeviceInfo d;
            d.path = d.systemPath = line->SlavePath();
            d.description = "pseudo-terminal";
            lister.devices << d;
        }
        mapPath = PortMapPathFor(dir.filePath("tessel.tesselcfg"));
        mapBefore = "# Shop wiring\r\nCOM1=" + lines[0]->SlavePath().toLatin1() + "\r\n\r\n; COM4 is the spare\r\n";
        QFile f(mapPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mapBefore);
        scoped = std::make_unique<ScopedDialogs>(dialogs);
    }
    void TearDown() override
    {
        dialog.reset();
        scoped.reset();
    }

    void Open(int port)
    {
        machine = NewMachineConfig();
        machine.port = int16_t(port);
        MachineSettingsContext context;
        context.portMapPath = mapPath;
        context.deviceLister = &lister;
        dialog = std::make_unique<MachineSettingsDialog>(machine, context);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        dialog->PageControl1->setCurrentWidget(dialog->tabComm);
    }

    QByteArray Map() const
    {
        QFile f(mapPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QListWidgetItem* RowOf(PortDevicePicker& picker, const QString& path)
    {
        for (int i = 0; i < picker.listDevices->count(); ++i) {
            if (picker.listDevices->item(i)->text().startsWith(path + " "))
                return picker.listDevices->item(i);
        }
        return nullptr;
    }

    void ClickRow(PortDevicePicker& picker, QListWidgetItem* item)
    {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(picker.listDevices->viewport(), Qt::LeftButton, {},
                          picker.listDevices->visualItemRect(item).center());
    }

    QTemporaryDir dir;
    std::unique_ptr<test::PtyLine> lines[2];
    PtyLister lister;
    QString mapPath;
    QByteArray mapBefore;
    DialogsRecorder dialogs;
    std::unique_ptr<ScopedDialogs> scoped;
    MachineConfig machine;
    std::unique_ptr<MachineSettingsDialog> dialog;
};

TEST_F(PortPickerTest, ShowsTheDeviceEachComPortOpens)
{
    Open(1);
    EXPECT_TRUE(dialog->cmdDevice->isVisible());
    EXPECT_EQ(dialog->lblDevice->text(), lines[0]->SlavePath());
    dialog->cboxPort->setFocus();
    QTest::keyClick(dialog->cboxPort, Qt::Key_Down);   // COM 2: not in the map
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyS1 (default)");
}

TEST_F(PortPickerTest, PickerListsTheDevicesWithTheCurrentOneSelected)
{
    PortDevicePicker picker(lister, 1, lines[0]->SlavePath());
    picker.show();
    ASSERT_EQ(picker.listDevices->count(), 2);
    EXPECT_EQ(picker.listDevices->currentItem(), RowOf(picker, lines[0]->SlavePath()));
    EXPECT_TRUE(picker.listDevices->item(1)->text().endsWith(" - pseudo-terminal"));
    ClickRow(picker, RowOf(picker, lines[1]->SlavePath()));
    QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.ChosenDevice(), lines[1]->SlavePath());

    // With no device named OK stays off; Refresh lists again.
    PtyLister none;
    PortDevicePicker empty(none, 2, QString());
    empty.show();
    EXPECT_FALSE(empty.cmdOK->isEnabled());
    none.devices = lister.devices;
    QTest::mouseClick(empty.cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(empty.listDevices->count(), 2);
}

// The map is the PC's wiring, shared by every machine on the port, and the dialog says so:
// a device chosen shows at once, but goes to the file only with OK; Cancel leaves it alone.
TEST_F(PortPickerTest, AChosenDeviceIsWrittenOnOkOnly)
{
    Open(3);
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyS2 (default)");
    EXPECT_TRUE(dialog->lblDeviceShared->isVisible());
    EXPECT_EQ(dialog->lblDeviceShared->text(), "Every machine on COM 3 uses this device.");
    const QString chosen = lines[1]->SlavePath();
    WhenPickerIsUp([&](PortDevicePicker& picker) {
        ClickRow(picker, RowOf(picker, chosen));
        QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(dialog->lblDevice->text(), chosen);
    EXPECT_EQ(Map(), mapBefore);
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    EXPECT_EQ(Map(), mapBefore);
    EXPECT_EQ(machine, [] { MachineConfig m = NewMachineConfig(); m.port = 3; return m; }());

    Open(3);
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyS2 (default)");
    WhenPickerIsUp([&](PortDevicePicker& picker) {
        ClickRow(picker, RowOf(picker, chosen));
        QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Map(), mapBefore + "COM3=" + chosen.toLatin1() + "\r\n");
    EXPECT_TRUE(dialogs.Messages().isEmpty());

    // COM 3 now opens that device.
    test::EnsureCoreApp();
    ComPort port;
    port.PortMapPath = mapPath;
    port.ComNumber = 3;
    ASSERT_TRUE(port.SetOpen(true));
    EXPECT_EQ(port.DevicePath(), chosen);
    port.SetOpen(false);

    // Choosing again for a mapped port replaces only its own line.
    Open(1);
    WhenPickerIsUp([&](PortDevicePicker& picker) {
        ClickRow(picker, RowOf(picker, chosen));
        QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(Map(), "# Shop wiring\r\nCOM1=" + chosen.toLatin1() + "\r\n\r\n; COM4 is the spare\r\nCOM3="
                         + chosen.toLatin1() + "\r\n");
}

// A device the listing does not offer (a pseudo-terminal, a udev name of the shop's own, a
// network line) is typed in; Remove Entry takes the port out of the map again.
TEST_F(PortPickerTest, ADevicePathIsTypedInAndAnEntryRemoved)
{
    PtyLister none;
    PortDevicePicker picker(none, 2, QString());
    picker.show();
    EXPECT_EQ(picker.txtDevice->text(), "");
    EXPECT_FALSE(picker.cmdOK->isEnabled());
    EXPECT_FALSE(picker.cmdRemove->isEnabled());   // COM 2 has no entry to remove
    picker.txtDevice->setFocus();
    QTest::keyClicks(picker.txtDevice, "/dev/ttyUSB-lathe");
    EXPECT_TRUE(picker.cmdOK->isEnabled());
    QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.Choice().action, PortDeviceChoice::Action::UseDevice);
    EXPECT_EQ(picker.ChosenDevice(), "/dev/ttyUSB-lathe");

    // A row picked in the list goes into the entry; typing over it leaves the list.
    PortDevicePicker listed(lister, 1, lines[0]->SlavePath());
    listed.show();
    EXPECT_EQ(listed.txtDevice->text(), lines[0]->SlavePath());
    ClickRow(listed, RowOf(listed, lines[1]->SlavePath()));
    EXPECT_EQ(listed.txtDevice->text(), lines[1]->SlavePath());
    listed.txtDevice->setFocus();
    QTest::keyClick(listed.txtDevice, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(listed.txtDevice, "/dev/pts/99");
    EXPECT_TRUE(listed.listDevices->selectedItems().isEmpty());

    // Typed in the settings dialog's picker: shown at once, written with OK.
    Open(2);
    WhenPickerIsUp([](PortDevicePicker& p) {
        p.txtDevice->setFocus();
        QTest::keyClicks(p.txtDevice, "/dev/ttyUSB-lathe");
        QTest::keyClick(p.txtDevice, Qt::Key_Return);
        QTest::mouseClick(p.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyUSB-lathe");
    // Remove Entry for COM 1: it opens its default device again.
    dialog->cboxPort->setFocus();
    QTest::keyClick(dialog->cboxPort, Qt::Key_Up);
    EXPECT_EQ(dialog->lblDevice->text(), lines[0]->SlavePath());
    WhenPickerIsUp([](PortDevicePicker& p) {
        EXPECT_TRUE(p.cmdRemove->isEnabled());
        QTest::mouseClick(p.cmdRemove, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyS0 (default)");
    EXPECT_EQ(Map(), mapBefore);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Map(), "# Shop wiring\r\n\r\n; COM4 is the spare\r\nCOM2=/dev/ttyUSB-lathe\r\n");
    EXPECT_EQ(PortDevice(mapPath, 1), "/dev/ttyS0");
}

// A serial server is typed as an address; the picker says what it names and takes no address
// it could not open, and the settings show the server and port in place of a device.
TEST_F(PortPickerTest, ANetworkAddressIsTypedInAndShownAsServerAndPort)
{
    PtyLister none;
    PortDevicePicker picker(none, 5, QString());
    picker.show();
    picker.txtDevice->setFocus();
    const struct { const char* typed; bool usable; const char* shown; } steps[] = {
        {"tcp://10.0.0.7", false, "Not a network address Tessel can open: no port after the host"},
        {":4001", true, "Network line: server 10.0.0.7, port 4001 (raw TCP)"},
        {"00", false, "Not a network address Tessel can open: port 400100, not 1 to 65535"},
    };
    for (const auto& step : steps) {
        QTest::keyClicks(picker.txtDevice, step.typed);
        EXPECT_EQ(picker.cmdOK->isEnabled(), step.usable) << step.typed;
        EXPECT_EQ(picker.lblNetwork->text(), step.shown) << step.typed;
    }
    QTest::keyClick(picker.txtDevice, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(picker.txtDevice, "/dev/ttyUSB0");
    EXPECT_EQ(picker.lblNetwork->text(), "");

    Open(3);
    WhenPickerIsUp([](PortDevicePicker& p) {
        p.txtDevice->setFocus();
        QTest::keyClicks(p.txtDevice, "rfc2217://lathe-3.shop:2001");
        QTest::mouseClick(p.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(dialog->lblDevice->text(), "server lathe-3.shop, port 2001 (RFC 2217)");
    EXPECT_TRUE(dialog->lblDeviceShared->text().contains("set to the machine's as the port opens"));
    WhenPickerIsUp([](PortDevicePicker& p) {
        QTest::keyClick(p.txtDevice, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(p.txtDevice, "tcp://10.0.0.7:4001");
        QTest::mouseClick(p.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(dialog->lblDevice->text(), "server 10.0.0.7, port 4001 (raw TCP)");
    // Over raw TCP the server must be set for the machine, Xon/Xoff included.
    EXPECT_TRUE(dialog->lblDeviceShared->text().contains("on the server itself; Xon/Xoff in the server's own port"));
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(PortDevice(mapPath, 3), "tcp://10.0.0.7:4001");
}

TEST_F(PortPickerTest, CancelInThePickerChangesNothing)
{
    Open(2);
    WhenPickerIsUp([](PortDevicePicker& picker) { QTest::mouseClick(picker.cmdCancel, Qt::LeftButton); });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyS1 (default)");
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(Map(), mapBefore);
}

// OK with a map that cannot be written says so and writes nothing: the dialog stays open.
TEST_F(PortPickerTest, AMapThatCannotBeWrittenIsReported)
{
    Open(2);
    dialog->pickDevice = [this](int, const QString&) {
        return PortDeviceChoice{PortDeviceChoice::Action::UseDevice, lines[1]->SlavePath()};
    };
    ASSERT_TRUE(QFile::remove(mapPath));
    ASSERT_TRUE(QDir().mkdir(mapPath));   // a folder where the file should be
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(dialog->lblDevice->text(), lines[1]->SlavePath());
    dialog->PageControl1->setCurrentWidget(dialog->tabFiles);
    dialog->txtExtDn->setFocus();
    QTest::keyClicks(dialog->txtExtDn, "x");
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("The port map " + mapPath + " could not be written."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(machine, [] { MachineConfig m = NewMachineConfig(); m.port = 2; return m; }());
}

// The device follows the port at once and always shows whole, however long its path: its
// box keeps its size, so choosing a port never makes the window change size.
TEST_F(PortPickerTest, TheDeviceFollowsThePortAtOnceInABoxOfItsOwnSize)
{
    const QByteArray longName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3QX9-if00-port0";
    QFile f(mapPath);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("COM2=" + longName + "\r\n");
    f.close();
    Open(1);
    QApplication::processEvents();
    QLabel* box = dialog->lblDevice;
    const QSize windowSize = dialog->size();
    const QSize boxSize = box->size();
    dialog->cboxPort->setFocus();
    const struct { Qt::Key key; QString device; } steps[] = {
        {Qt::Key_Down, QString::fromLatin1(longName)}, {Qt::Key_Down, "/dev/ttyS2 (default)"},
        {Qt::Key_Up, QString::fromLatin1(longName)}, {Qt::Key_Home, lines[0]->SlavePath()},
    };
    for (const auto& step : steps) {
        QTest::keyClick(dialog->cboxPort, step.key);
        EXPECT_EQ(box->text(), step.device);
        QApplication::processEvents();
        EXPECT_EQ(dialog->size(), windowSize) << step.device.toStdString();
        EXPECT_EQ(box->size(), boxSize) << step.device.toStdString();
        const auto* fitting = qobject_cast<StatusLabel*>(box);
        EXPECT_TRUE(fitting && fitting->Fitted().whole) << step.device.toStdString();
    }
}

TEST(PortPickerRealListing, ListsThisComputersDevices)
{
    // Whatever this computer has (often nothing): the listing runs and every entry is usable.
    const QList<SerialDeviceInfo> devices = QtSerialDeviceLister().Devices();
    for (const SerialDeviceInfo& d : devices) {
        EXPECT_TRUE(d.path.startsWith("/dev/")) << d.path.toStdString();
        EXPECT_FALSE(d.systemPath.isEmpty());
    }
    QList<SerialDeviceInfo> ordered = devices;
    OrderSerialDevices(ordered);
    EXPECT_EQ(ordered, devices);
}

} // namespace
