// The port picker: the device behind the chosen COM port, and the Device... button that gives
// the port one of the serial devices present (pseudo-terminals stand in for them here). The
// choice goes to the port map at once, every other line of the file kept byte for byte.

#include "tessel/config/ConfigFile.h"
#include "tessel/config/dialogs/MachineSettingsDialog.h"
#include "tessel/config/dialogs/PortDevicePicker.h"
#include "tessel/config/dialogs/QtSerialDeviceLister.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/serial/ComPort.h"
#include "tessel/platform/serial/PortMap.h"
#include "tests/support/DialogsRecorder.h"
#include "tests/support/TestLine.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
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

    // With nothing selected OK stays off; Refresh lists again.
    PtyLister none;
    PortDevicePicker empty(none, 2, "/dev/ttyS1");
    empty.show();
    EXPECT_FALSE(empty.cmdOK->isEnabled());
    none.devices = lister.devices;
    QTest::mouseClick(empty.cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(empty.listDevices->count(), 2);
}

TEST_F(PortPickerTest, ChoosingADeviceWritesThePortMapAtOnceKeepingItsOtherLines)
{
    Open(3);
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyS2 (default)");
    const QString chosen = lines[1]->SlavePath();
    WhenPickerIsUp([&](PortDevicePicker& picker) {
        ClickRow(picker, RowOf(picker, chosen));
        QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(dialog->lblDevice->text(), chosen);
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

    // The map is the PC's wiring: Cancel on the settings leaves it, and the record, alone.
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    EXPECT_EQ(machine, [] { MachineConfig m = NewMachineConfig(); m.port = 3; return m; }());
    EXPECT_TRUE(Map().endsWith("COM3=" + chosen.toLatin1() + "\r\n"));

    // Choosing again for a mapped port replaces only its own line.
    Open(1);
    WhenPickerIsUp([&](PortDevicePicker& picker) {
        ClickRow(picker, RowOf(picker, chosen));
        QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(Map(), "# Shop wiring\r\nCOM1=" + chosen.toLatin1() + "\r\n\r\n; COM4 is the spare\r\nCOM3="
                         + chosen.toLatin1() + "\r\n");
}

TEST_F(PortPickerTest, CancelInThePickerChangesNothing)
{
    Open(2);
    WhenPickerIsUp([](PortDevicePicker& picker) { QTest::mouseClick(picker.cmdCancel, Qt::LeftButton); });
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    EXPECT_EQ(Map(), mapBefore);
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyS1 (default)");
}

TEST_F(PortPickerTest, AMapThatCannotBeWrittenIsReported)
{
    Open(2);
    dialog->pickDevice = [this](int, const QString&) { return lines[1]->SlavePath(); };
    ASSERT_TRUE(QFile::remove(mapPath));
    ASSERT_TRUE(QDir().mkdir(mapPath));   // a folder where the file should be
    QTest::mouseClick(dialog->cmdDevice, Qt::LeftButton);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].startsWith("The port map " + mapPath + " could not be written."));
    EXPECT_EQ(dialog->lblDevice->text(), "/dev/ttyS1 (default)");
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
