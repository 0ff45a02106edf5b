// The operator at the keyboard: after a choice and after Connect the Go button has the
// keyboard, so Enter or Space takes the next step; Alt and the underlined letter do it from
// anywhere in the window.

#include "TransferE2E.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace tessel::test {
namespace {

using sim::SimOptions;

// The key goes where the keyboard is, as the operator's does.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

QWidget* Keyboard() { return QApplication::focusWidget(); }

TEST_F(TransferE2E, GoHasTheKeyboardAfterEachStepOfADownload)
{
    SimOptions o;
    o.baud = 115200;
    StartSim(o);
    StartForm(Machine(115200));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QString program = Write("part.nc", Program(20));
    QByteArray received;

    const struct {
        const char* name;
        Qt::Key key;
    } presses[] = {{"Enter", Qt::Key_Return}, {"Space", Qt::Key_Space}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        dialogs.answers.push_back(program);
        form->mnuCommDownload->actions().at(0)->trigger();
        ASSERT_EQ(Status(), "Ready");
        EXPECT_EQ(Keyboard(), form->cmdGo);
        Key(press.key);
        ASSERT_EQ(Status(), "Port open");
        ASSERT_EQ(form->cmdGo->text(), "&Transmit");
        EXPECT_EQ(Keyboard(), form->cmdGo);
        EXPECT_EQ(form->lblFilename->text(), program);   // nothing was thrown away
        Key(press.key);
        EXPECT_TRUE(WaitFor([&] { return Status() == "Download complete"; })) << Status().toStdString();
        received += Prepared();
        EXPECT_TRUE(WaitFor([&] { return sim->Received() == received; }));
    }
}

TEST_F(TransferE2E, GoKeysConnectAndReceiveFromAnotherButton)
{
    StartSim(PunchingSim("N10 G01 X1\nM30\n", "%\n"));
    StartForm(UploadMachine("%"));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QString target = dir.filePath("up.nc");
    dialogs.answers.push_back(target);
    form->mnuCommUpload->actions().at(0)->trigger();
    EXPECT_EQ(form->cmdGo->text(), "Co&nnect");
    EXPECT_EQ(Keyboard(), form->cmdGo);

    // The operator has tabbed on to Reset; the keys of Go still reach Go, and the keyboard
    // then stays where the operator put it until the next step.
    form->cmdReset->setFocus();
    Key(Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return Status() == "Port open"; })) << Status().toStdString();   // the button shows its press first
    ASSERT_EQ(form->cmdGo->text(), "&Receive");
    EXPECT_EQ(Keyboard(), form->cmdGo);
    form->cmdStop->setFocus();
    Key(Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return Status() == "End-of-data received - File Saved"; })) << Status().toStdString();
    EXPECT_EQ(Read(target), "N10 G01 X1\r\nM30\r\n%\r\n");
}

} // namespace
} // namespace tessel::test
