// A new machine from a control preset, driven by keyboard and mouse on the real widgets of a
// real main window: the preset list, then the settings dialog on the preset's values, then the
// machine list's OK, which saves the machine as the settings dialog left it and keeps the
// preset's program rules under its name.

#include "MainWindowFixture.h"

#include "tessel/config/ConfigFile.h"
#include "tessel/config/ControlPresets.h"
#include "tessel/config/MachineSettingsValues.h"
#include "tessel/config/ProgramRulesStore.h"
#include "tessel/config/dialogs/ControlPresetDialog.h"
#include "tessel/config/dialogs/MachineListDialog.h"
#include "tessel/config/dialogs/MachineSettingsDialog.h"
#include "tessel/platform/system/SettingsStore.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace tessel;

namespace {

const ControlPresetFile& ShippedPresets()
{
    static const ControlPresetFile file = ReadControlPresets(QStringLiteral(TESSEL_PRESETS_FILE));
    return file;
}

// Calls `step` on the next modal dialog of type T once it is up: the click that opens it waits
// in the dialog's own loop until `step` closes it.
template <typename T>
void OnNextModal(std::function<void(T*)> step)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        step(dialog);
    });
    poll->start();
}

QStringList GridTexts(const MachineListDialog& dialog)
{
    QStringList texts;
    for (int row = 0; row < dialog.MachineGrid->rowCount(); ++row)
        texts << dialog.MachineGrid->item(row, 0)->text();
    return texts;
}

} // namespace

class MachineFromPresetTest : public MainWindowTest {
protected:
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<MachineListDialog> dialog;

    void Open(const MachineTable& table, const QByteArray& presets)
    {
        WriteFile("tessel.presets", presets);
        WriteConfig(table);
        form = Start();
        dialog = form->CreateMachineListDialog();
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    static QByteArray ShippedBytes()
    {
        QFile file(QStringLiteral(TESSEL_PRESETS_FILE));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    MachineTable Saved()
    {
        MachineTable table;
        CountingConfigReporter reporter;
        EXPECT_EQ(ReadConfigFile(Path("tessel.tesselcfg"), table, reporter), table.machineCount);
        return table;
    }

    // Picks row `row` of the preset list with the arrow keys and takes it with Enter; the
    // settings dialog that follows is handed to `confirm`.
    void PickPreset(int row, std::function<void(MachineSettingsDialog*)> confirm)
    {
        OnNextModal<ControlPresetDialog>([row, confirm, this](ControlPresetDialog* picker) {
            pickerTitle = picker->windowTitle();
            QTest::keyClick(picker->lstPresets, Qt::Key_Home);
            for (int i = 0; i < row; ++i)
                QTest::keyClick(picker->lstPresets, Qt::Key_Down);
            description = picker->txtDescription->toPlainText();
            OnNextModal<MachineSettingsDialog>(confirm);
            QTest::keyClick(picker->lstPresets, Qt::Key_Return);
        });
        QTest::mouseClick(dialog->cmdPreset, Qt::LeftButton);
    }

    QString pickerTitle;
    QString description;
};

class EveryPreset : public MachineFromPresetTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryPreset, OpensTheSettingsDialogOnItsValuesAndOkSavesThemWithItsRules)
{
    ASSERT_TRUE(ShippedPresets().ok);
    ASSERT_LT(GetParam(), int(ShippedPresets().presets.size()));
    const ControlPreset& preset = ShippedPresets().presets[size_t(GetParam())];
    Open(Machines({{'D', "Mill 1"}}), ShippedBytes());
    ASSERT_TRUE(dialog->cmdPreset->isVisible());

    QString settingsTitle;
    MachineSettingsValues shown;
    PickPreset(GetParam(), [&](MachineSettingsDialog* settings) {
        settingsTitle = settings->windowTitle();
        shown = settings->ReadControls();
        QTest::mouseClick(settings->cmdOK, Qt::LeftButton);
    });
    EXPECT_EQ(pickerTitle, "New Machine from Preset");
    EXPECT_TRUE(description.contains(preset.controlSide.front())) << description.toStdString();
    EXPECT_TRUE(description.contains(preset.source)) << description.toStdString();
    EXPECT_EQ(settingsTitle, preset.name);
    EXPECT_EQ(shown, FillSettingsValues(MachineFromPreset(preset)));

    // The new machine is the selected row, its name ready to be typed over when the list is
    // the active window again.
    EXPECT_EQ(GridTexts(*dialog), (QStringList{"Mill 1", preset.name}));
    EXPECT_EQ(dialog->MachineGrid->currentRow(), 1);
    ASSERT_NE(dialog->CellEditor(), nullptr);
    EXPECT_EQ(dialog->focusWidget(), dialog->CellEditor());
    EXPECT_EQ(dialog->CellEditor()->selectedText(), preset.name);

    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const MachineTable saved = Saved();
    ASSERT_EQ(saved.machineCount, 3);
    EXPECT_EQ(saved.machines[2], MachineFromPreset(preset));
    const SettingsStore store;
    EXPECT_EQ(ReadProgramRules(store, preset.name.toLatin1()), preset.rules);
    EXPECT_FALSE(ReadProgramRules(store, "Mill 1").has_value());
}

INSTANTIATE_TEST_SUITE_P(ShippedPresets, EveryPreset, ::testing::Range(0, 9));

// What the operator changes in the settings dialog and the name typed in the list are what is
// saved; the rules follow the name.
TEST_F(MachineFromPresetTest, TheConfirmedSettingsAndTheTypedNameAreSaved)
{
    Open(Machines({}), ShippedBytes());
    PickPreset(0, [](MachineSettingsDialog* settings) {
        settings->cboxSpeed->setCurrentText(QStringLiteral("9600"));
        QTest::mouseClick(settings->cmdOK, Qt::LeftButton);
    });
    // The first machine of an empty list: the prompt gave way to it.
    EXPECT_EQ(GridTexts(*dialog), QStringList{ShippedPresets().presets[0].name});
    QTest::keyClicks(dialog->CellEditor(), "Cell 4 Mill");
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);

    const MachineTable saved = Saved();
    ASSERT_EQ(saved.machineCount, 2);
    MachineConfig expected = MachineFromPreset(ShippedPresets().presets[0]);
    expected.name = "Cell 4 Mill";
    expected.speed = 9600;
    EXPECT_EQ(saved.machines[1], expected);
    const SettingsStore store;
    EXPECT_EQ(ReadProgramRules(store, "Cell 4 Mill"), ShippedPresets().presets[0].rules);
    EXPECT_FALSE(ReadProgramRules(store, ShippedPresets().presets[0].name.toLatin1()).has_value());
}

TEST_F(MachineFromPresetTest, CancelInTheSettingsDialogAddsNothing)
{
    Open(Machines({{'D', "Mill 1"}}), ShippedBytes());
    PickPreset(1, [](MachineSettingsDialog* settings) { QTest::mouseClick(settings->cmdCancel, Qt::LeftButton); });
    EXPECT_EQ(GridTexts(*dialog), QStringList{"Mill 1"});
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(Saved().machineCount, 2);
}

// Cancel in the machine list throws the preset's machine away, its rules with it.
TEST_F(MachineFromPresetTest, CancelInTheListKeepsNeitherMachineNorRules)
{
    Open(Machines({{'D', "Mill 1"}}), ShippedBytes());
    PickPreset(0, [](MachineSettingsDialog* settings) { QTest::mouseClick(settings->cmdOK, Qt::LeftButton); });
    ASSERT_EQ(dialog->MachineGrid->rowCount(), 2);
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    EXPECT_EQ(Saved().machineCount, 2);
    const SettingsStore store;
    EXPECT_FALSE(ReadProgramRules(store, ShippedPresets().presets[0].name.toLatin1()).has_value());
}

TEST_F(MachineFromPresetTest, ABrokenPresetsFileIsNamedAndAddsNothing)
{
    Open(Machines({{'D', "Mill 1"}}), "{ \"presets\": [\n  { \"id\": \"x\" ]\n}\n");
    QTest::mouseClick(dialog->cmdPreset, Qt::LeftButton);
    ASSERT_EQ(dialogs.Messages().size(), 1);
    EXPECT_TRUE(dialogs.Messages()[0].contains(Path("tessel.presets"))) << dialogs.Messages()[0].toStdString();
    EXPECT_TRUE(dialogs.Messages()[0].contains("line 2")) << dialogs.Messages()[0].toStdString();
    EXPECT_EQ(GridTexts(*dialog), QStringList{"Mill 1"});
}
