#include "tessel/config/dialogs/ControlPresetDialog.h"

#include "tessel/config/dialogs/ControlPresetText.h"
#include "tessel/config/dialogs/PresetMessages.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessel {

namespace {

constexpr int kListWidth = 230;
constexpr int kWidth = 760;
constexpr int kHeight = 330;

} // namespace

ControlPresetDialog::ControlPresetDialog(const std::vector<ControlPreset>& presets, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), presets(presets)
{
    setObjectName(QStringLiteral("ControlPresetDialog"));
    setWindowTitle(Text(msg::PresetCaption));

    lstPresets = new QListWidget(this);
    lstPresets->setObjectName(QStringLiteral("lstPresets"));
    lstPresets->setFixedWidth(kListWidth);
    for (const ControlPreset& preset : presets)
        lstPresets->addItem(preset.name);

    txtDescription = new QPlainTextEdit(this);
    txtDescription->setObjectName(QStringLiteral("txtDescription"));
    txtDescription->setReadOnly(true);
    txtDescription->setFocusPolicy(Qt::NoFocus);   // the keyboard stays in the list
    txtDescription->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    cmdOK = new QPushButton(Text(msg::Ok), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(Text(msg::Cancel), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* panes = new QHBoxLayout;
    panes->addWidget(lstPresets);
    panes->addWidget(txtDescription, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);
    resize(kWidth, kHeight);

    connect(lstPresets, &QListWidget::currentRowChanged, this, &ControlPresetDialog::lstPresetsChange);
    connect(lstPresets, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!presets.empty())
        lstPresets->setCurrentRow(0);
    lstPresets->setFocus();
}

int ControlPresetDialog::Chosen() const
{
    return lstPresets->currentRow();
}

void ControlPresetDialog::lstPresetsChange()
{
    const int row = Chosen();
    const bool chosen = row >= 0 && row < int(presets.size());
    txtDescription->setPlainText(chosen ? ControlPresetDescription(presets[size_t(row)]) : QString());
    cmdOK->setEnabled(chosen);
}

} // namespace tessel
