#include "tessel/config/dialogs/MachineListDialog.h"

#include "tessel/config/dialogs/MachineNameEditor.h"
#include "tessel/config/dialogs/PresetMessages.h"
#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/widgets/ControlText.h"
#include "tessel/platform/widgets/Dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

namespace tessel {

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kGridHeight = 189;
constexpr int kUpperButtonTop = 197;
constexpr int kLowerButtonTop = 232;
constexpr int kLeftColumn = 8;
constexpr int kMiddleColumn = 166;
constexpr int kPresetColumn = 245;   // beside Add: both make a machine
constexpr int kRightColumn = 324;

QPushButton* MakeButton(QWidget* parent, const char* name, const Message& caption, int left, int top)
{
    auto* button = new QPushButton(QString::fromUtf8(caption.english), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(left, top, kButtonWidth, kButtonHeight);
    // Enter in the grid finishes a name; it must not confirm the whole list.
    button->setAutoDefault(false);
    return button;
}

} // namespace

MachineListDialog::MachineListDialog(const MachineTable& table, bool languageLoaded, SaveTable save,
                                     QWidget* parent, const MachineList::RulesLookup& rulesOf)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      original(table), list(table, rulesOf), languageLoaded(languageLoaded), save(std::move(save))
{
    setObjectName(QStringLiteral("MachineListDialog"));
    setWindowTitle(QString::fromUtf8(msg::MachineListCaption.english));
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();
    FormCreate();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MachineListDialog::CreateControls()
{
    // Created in tab order: the grid, then the buttons left to right, top to bottom.
    MachineGrid = new QTableWidget(this);
    MachineGrid->setObjectName(QStringLiteral("MachineGrid"));
    MachineGrid->setGeometry(0, 0, kClientWidth, kGridHeight);
    MachineGrid->setColumnCount(1);
    MachineGrid->horizontalHeader()->hide();
    MachineGrid->verticalHeader()->hide();
    MachineGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    MachineGrid->verticalHeader()->setMinimumSectionSize(kRowHeight);
    MachineGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The one column takes the width the vertical scroll bar leaves.
    MachineGrid->horizontalHeader()->setStretchLastSection(true);
    MachineGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MachineGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MachineGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    MachineGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    MachineGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The cell editor is opened by the dialog and stays open on the selected row.
    MachineGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MachineGrid->setTabKeyNavigation(false);
    QPalette palette = MachineGrid->palette();
    palette.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    MachineGrid->setPalette(palette);
    delegate = new MachineNameDelegate(MachineGrid);
    delegate->onLineEnd = [this] { TellLineEndRefused(); };
    MachineGrid->setItemDelegate(delegate);
    MachineGrid->installEventFilter(this);

    cmdMoveUp = MakeButton(this, "cmdMoveUp", msg::MoveUp, kLeftColumn, kUpperButtonTop);
    cmdMoveDown = MakeButton(this, "cmdMoveDown", msg::MoveDown, kLeftColumn, kLowerButtonTop);
    cmdAdd = MakeButton(this, "cmdAdd", msg::Add, kMiddleColumn, kUpperButtonTop);
    cmdDelete = MakeButton(this, "cmdDelete", msg::Delete, kMiddleColumn, kLowerButtonTop);
    cmdPreset = MakeButton(this, "cmdPreset", msg::PresetButton, kPresetColumn, kUpperButtonTop);
    cmdPreset->setToolTip(Text(msg::PresetCaption));
    cmdPreset->hide();
    cmdCancel = MakeButton(this, "cmdCancel", msg::Cancel, kRightColumn, kUpperButtonTop);
    cmdOK = MakeButton(this, "cmdOK", msg::Ok, kRightColumn, kLowerButtonTop);

    connect(delegate, &MachineNameDelegate::leaveRequested, this, &MachineListDialog::LeaveGrid);
    connect(MachineGrid, &QTableWidget::currentCellChanged, this,
            [this](int row) { GridCurrentChanged(row); });
    connect(cmdMoveUp, &QPushButton::clicked, this, &MachineListDialog::cmdMoveUpClick);
    connect(cmdMoveDown, &QPushButton::clicked, this, &MachineListDialog::cmdMoveDownClick);
    connect(cmdAdd, &QPushButton::clicked, this, &MachineListDialog::cmdAddClick);
    connect(cmdDelete, &QPushButton::clicked, this, &MachineListDialog::cmdDeleteClick);
    connect(cmdPreset, &QPushButton::clicked, this, &MachineListDialog::cmdPresetClick);
    connect(cmdCancel, &QPushButton::clicked, this, &MachineListDialog::cmdCancelClick);
    connect(cmdOK, &QPushButton::clicked, this, &MachineListDialog::cmdOKClick);
}

void MachineListDialog::FormCreate()
{
    ShowRows();
    // With no machine yet only Cancel works until the first name is typed.
    if (list.ShowsPrompt()) {
        EnableButtons(false);
        cmdOK->setEnabled(false);
    }
    RefuseNewMachinesWhenFull();
    SelectRow(0, false);
}

void MachineListDialog::FormShow()
{
    if (!languageLoaded)
        return;
    ReplaceCaption(this, msg::MachineListCaption.number);
    ReplaceCaption(cmdOK, msg::Ok.number);
    ReplaceCaption(cmdCancel, msg::Cancel.number);
    ReplaceCaption(cmdMoveUp, msg::MoveUp.number);
    ReplaceCaption(cmdMoveDown, msg::MoveDown.number);
    ReplaceCaption(cmdAdd, msg::Add.number);
    ReplaceCaption(cmdDelete, msg::Delete.number);
    ReplaceCaption(cmdPreset, msg::PresetButton.number);
}

void MachineListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shownOnce)
        return;
    shownOnce = true;
    FormShow();
    OpenEditor(true);
}

void MachineListDialog::MachineGridSetEditText(int row, const QString& text)
{
    list.SetName(row, text.toLatin1());
    EnableButtons(true);
    cmdOK->setEnabled(true);
    RefuseNewMachinesWhenFull();
}

void MachineListDialog::cmdAddClick()
{
    const int row = list.Add();
    if (row < 0)
        return;
    CloseEditor();
    ShowRows();
    RefuseNewMachinesWhenFull();
    SelectRow(row, true);
    MachineGrid->scrollToBottom();
}

void MachineListDialog::cmdDeleteClick()
{
    cmdAdd->setEnabled(true);
    cmdPreset->setEnabled(true);
    CloseEditor();
    const int row = list.Delete(SelectedRow());
    ShowRows();
    if (list.ShowsPrompt()) {
        // OK keeps its state: an operator who deleted every machine may confirm an empty list.
        EnableButtons(false);
    }
    RefuseNewMachinesWhenFull();
    SelectRow(row, true);
}

void MachineListDialog::UsePresets(PresetHooks hooks)
{
    presets = std::move(hooks);
    cmdPreset->setVisible(static_cast<bool>(presets.newFromPreset));
    cmdPreset->setEnabled(!list.IsFull());
}

void MachineListDialog::cmdPresetClick()
{
    if (!presets.newFromPreset || list.IsFull())
        return;
    const std::optional<PresetMachine> chosen = presets.newFromPreset();
    if (!chosen)
        return;
    CloseEditor();
    const int row = list.AddMachine(chosen->machine, chosen->rules);
    ShowRows();
    EnableButtons(true);
    cmdOK->setEnabled(true);
    RefuseNewMachinesWhenFull();
    // The operator may give the machine a name of the shop's own straight away.
    SelectRow(row, true);
    MachineGrid->scrollToBottom();
}

void MachineListDialog::cmdMoveUpClick()
{
    const int row = SelectedRow();
    if (row <= 0)
        return;
    CloseEditor();
    const int moved = list.MoveUp(row);
    ShowRows();
    SelectRow(moved, false);
    // Keep the row above the moved machine in sight while it climbs.
    if (TopRow() >= moved && row > 1)
        SetTopRow(TopRow() - 1);
}

void MachineListDialog::cmdMoveDownClick()
{
    const int row = SelectedRow();
    if (row < 0 || row >= MachineGrid->rowCount() - 1)
        return;
    CloseEditor();
    const int moved = list.MoveDown(row);
    ShowRows();
    SelectRow(moved, false);
    if (moved >= TopRow() + VisibleRows() && moved < MachineGrid->rowCount())
        SetTopRow(TopRow() + 1);
}

void MachineListDialog::cmdOKClick()
{
    CloseEditor();
    if (save && !save(list.Committed(original))) {
        // Nothing was saved: the operator keeps the edits and may try again or cancel.
        OpenEditor(false);
        return;
    }
    if (presets.saveRules)
        presets.saveRules(list.RulesChanges(original));
    accept();
}

void MachineListDialog::cmdCancelClick()
{
    reject();
}

QLineEdit* MachineListDialog::CellEditor() const
{
    if (editorRow < 0)
        return nullptr;
    return qobject_cast<QLineEdit*>(MachineGrid->indexWidget(MachineGrid->model()->index(editorRow, 0)));
}

bool MachineListDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The grid passes its focus on to the cell editor: the editor is always the way in.
    if (watched == MachineGrid && event->type() == QEvent::FocusIn) {
        if (QLineEdit* editor = CellEditor()) {
            editor->setFocus();
            editor->selectAll();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MachineListDialog::TellLineEndRefused()
{
    // Told once the paste is over, and once for a paste however often the editor checks it.
    if (lineEndNoticePending)
        return;
    lineEndNoticePending = true;
    QTimer::singleShot(0, this, [this] {
        lineEndNoticePending = false;
        AppDialogs().Message(QStringLiteral("A machine name is kept on a line of its own in the "
                                            "configuration file: it cannot hold a line break."));
    });
}

void MachineListDialog::RefuseNewMachinesWhenFull()
{
    if (!list.IsFull())
        return;
    cmdAdd->setEnabled(false);
    cmdPreset->setEnabled(false);
}

void MachineListDialog::EnableButtons(bool enabled)
{
    for (QPushButton* button : {cmdMoveUp, cmdMoveDown, cmdAdd, cmdDelete})
        button->setEnabled(enabled);
    // A preset's machine can be the first one: only a full list refuses it.
    cmdPreset->setEnabled(!list.IsFull());
}

QString MachineListDialog::CellText(int row) const
{
    // The prompt is only the cell's text; the record behind it keeps an empty name.
    if (list.ShowsPrompt() && row == 0)
        return Text(msg::FirstMachinePrompt);
    return QString::fromLatin1(list.Name(row));
}

void MachineListDialog::ShowRows()
{
    const QSignalBlocker blocker(MachineGrid);
    MachineGrid->setRowCount(list.RowCount());
    for (int row = 0; row < list.RowCount(); ++row) {
        QTableWidgetItem* item = MachineGrid->item(row, 0);
        if (!item) {
            item = new QTableWidgetItem;
            MachineGrid->setItem(row, 0, item);
        }
        item->setText(CellText(row));
    }
}

void MachineListDialog::SelectRow(int row, bool focusEditor)
{
    CloseEditor();
    {
        const QSignalBlocker blocker(MachineGrid);
        MachineGrid->setCurrentCell(row, 0);
    }
    OpenEditor(focusEditor);
}

void MachineListDialog::OpenEditor(bool focusEditor)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (editorRow != row) {
        CloseEditor();
        MachineGrid->openPersistentEditor(MachineGrid->item(row, 0));
        editorRow = row;
        // Every change typed, pasted or undone goes into the copy at once.
        if (QLineEdit* editor = CellEditor()) {
            connect(editor, &QLineEdit::textEdited, this,
                    [this, row](const QString& text) { MachineGridSetEditText(row, text); });
        }
    }
    if (QLineEdit* editor = CellEditor(); editor && focusEditor) {
        editor->setFocus();
        editor->selectAll();
    }
}

void MachineListDialog::CloseEditor()
{
    if (editorRow < 0)
        return;
    const int row = editorRow;
    editorRow = -1;
    if (QTableWidgetItem* item = MachineGrid->item(row, 0)) {
        MachineGrid->closePersistentEditor(item);
        // The cell shows the name as the copy holds it, blanks trimmed.
        const QSignalBlocker blocker(MachineGrid);
        item->setText(CellText(row));
    }
}

void MachineListDialog::GridCurrentChanged(int row)
{
    // A click or an arrow key moved the selection: the editor follows it, and keeps the
    // focus when it had it.
    const QWidget* focus = QApplication::focusWidget();
    const bool inGrid = focus && (focus == MachineGrid || MachineGrid->isAncestorOf(focus));
    CloseEditor();
    if (row >= 0)
        OpenEditor(inGrid);
}

void MachineListDialog::LeaveGrid(bool forward)
{
    QList<QPushButton*> order{cmdMoveUp, cmdMoveDown, cmdAdd, cmdDelete, cmdPreset, cmdCancel, cmdOK};
    if (!forward)
        std::reverse(order.begin(), order.end());
    for (QPushButton* button : order) {
        if (button->isEnabled()) {
            button->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

int MachineListDialog::SelectedRow() const
{
    return MachineGrid->currentRow();
}

int MachineListDialog::TopRow() const
{
    return std::max(MachineGrid->rowAt(0), 0);
}

int MachineListDialog::VisibleRows() const
{
    return std::max(MachineGrid->viewport()->height() / kRowHeight, 1);
}

void MachineListDialog::SetTopRow(int row)
{
    MachineGrid->verticalScrollBar()->setValue(std::max(row, 0));
}

} // namespace tessel
