// Edit Machine from the main window's menu: the operator changes the line speed and the
// download Ready string and presses OK; the configuration file holds the change, the machine
// menus are rebuilt from it, and the next download to the simulated machine uses it.

#include "TransferE2E.h"

#include "tessel/config/dialogs/MachineSettingsDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace tessel::test {
namespace {

// Drives the settings dialog once the menu has opened it (modally). Should it never come, or
// stay open, it is closed after a while so the test fails instead of hanging.
void WhenSettingsAreUp(std::function<void(MachineSettingsDialog&)> drive)
{
    auto* waited = new QElapsedTimer;
    waited->start();
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, drive] {
        auto* dialog = qobject_cast<MachineSettingsDialog*>(QApplication::activeModalWidget());
        if (dialog)
            drive(*dialog);
        else if (waited->elapsed() < 20000)
            return;
        if (auto* still = qobject_cast<MachineSettingsDialog*>(QApplication::activeModalWidget()))
            still->reject();
        poll->stop();
        poll->deleteLater();
        delete waited;
    });
    poll->start();
}

TEST_F(TransferE2E, EditMachineChangesSpeedAndReadyStringForTheNextDownload)
{
    sim::SimOptions o;
    o.baud = 19200;
    o.downloadStart = "\x12";
    o.downloadReady = "GO";   // the control answers GO, not the READY the record holds
    o.downloadStop = "\x14";
    o.downloadEnd = "END";
    StartSim(o);
    MachineConfig m = Machine(4800);
    m.handshake = 1;
    m.triggers = {"\x12", "READY", "\x14", "END", {}, {}, {}, {}};
    StartForm(m);
    const QPointer<QAction> downloadItemBefore = form->mnuCommDownload->actions().at(0);

    QString caption;
    WhenSettingsAreUp([&caption](MachineSettingsDialog& d) {
        caption = d.windowTitle();
        d.PageControl1->setCurrentWidget(d.tabComm);
        d.cboxSpeed->setFocus();
        QTest::keyClick(d.cboxSpeed, Qt::Key_Home);
        for (int i = 0; i < 8; ++i)   // 110 ... 19200
            QTest::keyClick(d.cboxSpeed, Qt::Key_Down);
        d.PageControl1->setCurrentWidget(d.tabData);
        d.txtDReady->setFocus();
        QTest::keyClick(d.txtDReady, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d.txtDReady, "GO");
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    ASSERT_EQ(form->mnuConfigEdit->actions().size(), 1);
    form->mnuConfigEdit->actions().at(0)->trigger();
    EXPECT_EQ(caption, "Mill");

    const QByteArray file = Read(dir.filePath("tessel.tesselcfg"));
    EXPECT_TRUE(file.contains("\r\nPORTSPEED=1,19200\r\n")) << file.constData();
    EXPECT_TRUE(file.contains("\r\nACTION1=GO\r\n")) << file.constData();
    EXPECT_EQ(form->machineTable.machineCount, 2);
    EXPECT_EQ(form->machineTable.machines[1].speed, 19200);
    // The menus were built anew from the file read back.
    ASSERT_EQ(form->mnuCommDownload->actions().size(), 1);
    EXPECT_TRUE(downloadItemBefore.isNull());
    EXPECT_TRUE(form->mnuConfigEdit->isEnabled());
    EXPECT_TRUE(form->mnuConfigEdit->menuAction()->isEnabled());

    ChooseDownload(Write("part.nc", Program(40)));
    PressGo();
    ASSERT_EQ(Status(), "Port open");
    EXPECT_EQ(form->session->ComPort1.Baud, 19200);
    const QByteArray prepared = Prepared();
    PressGo();
    EXPECT_EQ(Status(), "Machine tool indicates completion");
    EXPECT_EQ(sim->Received(), prepared);
}

TEST_F(TransferE2E, EditMachineCancelledWritesNothing)
{
    StartBareLine();
    StartForm(Machine(9600));
    const QByteArray before = Read(dir.filePath("tessel.tesselcfg"));
    WhenSettingsAreUp([](MachineSettingsDialog& d) {
        d.PageControl1->setCurrentWidget(d.tabData);
        d.txtDReady->setFocus();
        QTest::keyClicks(d.txtDReady, "GO");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    form->mnuConfigEdit->actions().at(0)->trigger();
    EXPECT_EQ(Read(dir.filePath("tessel.tesselcfg")), before);
    EXPECT_EQ(form->machineTable.machines[1].triggers[DownloadReady], QByteArray());
}

} // namespace
} // namespace tessel::test
