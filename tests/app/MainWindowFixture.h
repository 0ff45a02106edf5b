#pragma once
// A main window started in a private folder: its own program path, settings file and
// Dialogs recorder, and a language table emptied before and after.

#include "tessel/app/MainWindow.h"
#include "tessel/config/MachineConfig.h"
#include "tests/support/DialogsRecorder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

class MainWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    tessel::DialogsRecorder dialogs;
    int terminated = 0;

    void SetUp() override;
    void TearDown() override;

    QString Program() const { return dir.path() + "/tessel"; }
    QString Path(const QString& name) const { return dir.path() + "/" + name; }
    QString SettingsFile() const { return Path("settings.ini"); }
    void WriteFile(const QString& name, const QByteArray& bytes) const;
    QByteArray ReadFile(const QString& name) const;

    // Terminal entry plus the machines given as (capability, name).
    static tessel::MachineTable Machines(const std::vector<std::pair<char, QByteArray>>& machines);
    // `count` machines of one capability named M01, M02, ...
    static tessel::MachineTable ManyMachines(int count, char capability);
    // Writes the table as tessel.tesselcfg beside the program.
    void WriteConfig(const tessel::MachineTable& table) const;

    // Creates the window with these arguments (after the program path) and shows it,
    // which runs the start-up sequence.
    std::unique_ptr<tessel::MainWindow> Start(const QStringList& arguments = {});

private:
    std::unique_ptr<tessel::ScopedDialogs> scopedDialogs;
};
