#include "TerminalFixture.h"

#include "tessel/config/ConfigFile.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tests/support/MainWindowStart.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QThread>

namespace tessel::test {

sim::SimOptions Sender(const QByteArray& cue, const QByteArray& bytes, int baud)
{
    sim::SimOptions options;
    options.baud = baud;
    options.uploadStart = cue;
    options.punchProgram = bytes;
    options.punch = true;
    return options;
}

void TerminalTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    scopedDialogs = std::make_unique<ScopedDialogs>(dialogs);
    SettingsStore::UseFileForTesting(dir.filePath("window.ini"));
}

void TerminalTest::TearDown()
{
    terminal.reset();
    if (form) {
        form->session->ComPort1.SetOpen(false);
        form.reset();
    }
    if (simLine)
        simLine->Finish();
    SettingsStore::UseFileForTesting(QString());
    scopedDialogs.reset();
}

void TerminalTest::StartSim(sim::SimOptions options, int com)
{
    options.portMapFile = dir.filePath("tessel.ports");
    options.comNumber = com;
    simLine = std::make_unique<InProcessSim>(options);
    sim = &simLine->Sim();
    QString error;
    ASSERT_TRUE(simLine->Start(error)) << error.toStdString();
}

MachineConfig TerminalTest::Machine(char capability, const char* name)
{
    MachineConfig m = NewMachineConfig();
    m.capability = capability;
    m.name = name;
    m.port = 1;
    m.speed = 9600;
    m.dataBits = 8;
    m.stopBits = 1;
    return m;
}

MachineTable TerminalTest::TableWithTerminal(const std::vector<MachineConfig>& machines)
{
    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    table.machines[0].port = 1;
    table.machines[0].speed = 115200;
    int i = 1;
    for (const MachineConfig& m : machines)
        table.machines[static_cast<std::size_t>(i++)] = m;
    table.machineCount = i;
    return table;
}

void TerminalTest::StartForm(const MachineTable& table)
{
    ASSERT_EQ(WriteConfigFile(ConfigPath(), table), table.machineCount);
    form = StartMainWindow(dir.path(), ConfigPath());
    ASSERT_TRUE(WaitFor([&] { return form->machineTable.machineCount == table.machineCount; }, 5000));
}

void TerminalTest::OpenTerminal()
{
    terminal = std::make_unique<TerminalWindow>(form->MakeTerminalHost(), form.get());
    terminal->showLog = [this](const QString& path, const QString&) {
        QFile file(path);
        shownLogs.emplace_back(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    };
    terminal->show();
    terminal->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(terminal.get()));
}

void TerminalTest::Click(QAbstractButton* button)
{
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    // Check boxes and option buttons take a click on their box or caption, as a hand gives it.
    const bool box = qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, box ? QPoint(8, button->height() / 2) : QPoint());
}

void TerminalTest::Type(const QString& text)
{
    QTest::keyClicks(terminal->txtTerm, text);
}

void TerminalTest::PressEnter()
{
    QTest::keyClick(terminal->txtTerm, Qt::Key_Return);
}

void TerminalTest::Pick(QComboBox* list, int index)
{
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
}

bool TerminalTest::WaitFor(const std::function<bool()>& pred, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > waitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QString TerminalTest::Status() const
{
    return form->lblStatus->text();
}

} // namespace tessel::test
