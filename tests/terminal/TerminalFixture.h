#pragma once
// The fixture of the terminal window tests: a main window on a configuration of the test's
// own, the simulated machine on a pseudo-terminal mapped to a COM port, and the terminal
// window opened on the main window as its menu opens it (without the modal loop, so the
// test can drive it). The log the window would show at its end is kept for the test.

#include "tessel/app/MainWindow.h"
#include "tessel/terminal/TerminalView.h"
#include "tessel/terminal/TerminalWindow.h"
#include "tests/support/DialogsRecorder.h"
#include "tests/support/TestLine.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessel::test {

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The simulated machine on COM<com>.
    void StartSim(sim::SimOptions options, int com = 1);
    // A terminal entry on COM1 at 115200, then the given machines.
    static MachineTable TableWithTerminal(const std::vector<MachineConfig>& machines = {});
    static MachineConfig Machine(char capability, const char* name);
    void StartForm(const MachineTable& table);
    void OpenTerminal();

    // The operator's hands.
    void Click(QAbstractButton* button);
    void Type(const QString& text);
    void PressEnter();
    // Picks an item of a pick-only list by keyboard: Home, then Down.
    void Pick(QComboBox* list, int index);

    bool WaitFor(const std::function<bool()>& pred, int waitMs = 20000);
    QString Shown() const { return terminal->txtTerm->ShownText(); }
    QString Bold() const { return terminal->txtTerm->BoldText(); }
    QString Status() const;
    QByteArray SimReceived() const { return sim->Received(); }

    QString ConfigPath() const { return dir.filePath("tessel.tesselcfg"); }

    QTemporaryDir dir;
    DialogsRecorder dialogs;
    std::unique_ptr<ScopedDialogs> scopedDialogs;
    std::unique_ptr<InProcessSim> simLine;
    sim::MachineSim* sim = nullptr;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<TerminalWindow> terminal;
    // Each log the window showed at its end: its path and its bytes when shown.
    std::vector<std::pair<QString, QByteArray>> shownLogs;
};

// A machine that sends `bytes` each time it receives `cue`.
sim::SimOptions Sender(const QByteArray& cue, const QByteArray& bytes, int baud = 115200);

} // namespace tessel::test
