/*
 * Prepares each main-window test inside its temporary folder and builds its inputs. SetUp checks
 * the folder, empties the language table, points the settings store at the folder's settings.ini
 * and installs the dialogs recorder. TearDown undoes these steps in reverse. Machines and
 * ManyMachines build machine tables with the terminal entry at record 0, WriteConfig writes such a
 * table beside Program(), and Start creates and shows a MainWindow that starts from that folder.
 */
#include "MainWindowFixture.h"

#include "tessel/config/ConfigFile.h"
#include "tessel/lang/MessageTable.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/platform/widgets/HelpWindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

using namespace tessel;

void MainWindowTest::SetUp()
{
    // A fatal failure in SetUp keeps gtest from running the test body, so no test runs without its
    // folder.
    ASSERT_TRUE(dir.isValid());
    ClearMessageTable();
    SettingsStore::UseFileForTesting(SettingsFile());
    scopedDialogs = std::make_unique<ScopedDialogs>(dialogs);
}

void MainWindowTest::TearDown()
{
    // The recorder goes before the settings file is reset, which reverses the order SetUp
    // installed them in.
    scopedDialogs.reset();
    SettingsStore::UseFileForTesting(QString());
    ClearMessageTable();
    // Deletes any help window a test left open, so it does not carry over into the next test.
    delete HelpWindow::Current();
    // Closing the window asks the application to quit, and until an application loop has run
    // every later modal loop of this process would return at once. The program ends there;
    // a test process goes on, so the request is taken in here.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void MainWindowTest::WriteFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // write returns the number of bytes written, so a short write fails the test here.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray MainWindowTest::ReadFile(const QString& name) const
{
    QFile file(Path(name));
    // A missing file reads as an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

MachineTable MainWindowTest::Machines(const std::vector<std::pair<char, QByteArray>>& machines)
{
    MachineTable table;
    table.machines[0] = DefaultTerminalEntry();
    // i counts records including the terminal entry: two machines leave machineCount at 3.
    int i = 1;
    for (const auto& [capability, name] : machines) {
        table.machines[i] = NewMachineConfig();
        table.machines[i].capability = capability;
        table.machines[i].name = name;
        ++i;
    }
    table.machineCount = i;
    return table;
}

MachineTable MainWindowTest::ManyMachines(int count, char capability)
{
    std::vector<std::pair<char, QByteArray>> machines;
    for (int i = 1; i <= count; ++i)
        machines.emplace_back(capability, QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
    return Machines(machines);
}

void MainWindowTest::WriteConfig(const MachineTable& table) const
{
    // The check expects WriteConfigFile's result to equal the table's machineCount.
    ASSERT_EQ(WriteConfigFile(Path("tessel.tesselcfg"), table), table.machineCount);
}

std::unique_ptr<MainWindow> MainWindowTest::Start(const QStringList& arguments)
{
    StartupEnvironment environment;
    environment.programPath = Program();
    // The argument list starts with the program path, in the place of argv[0].
    environment.arguments = QStringList{Program()} + arguments;
    environment.userFolder = Path("user");
    // The terminate callback only counts its calls, so a test can check for a shutdown request
    // while the process keeps running.
    environment.terminate = [this] { ++terminated; };
    auto form = std::make_unique<MainWindow>(environment);
    form->show();
    return form;
}
