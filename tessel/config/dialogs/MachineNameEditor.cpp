#include "tessel/config/dialogs/MachineNameEditor.h"

#include "tessel/config/MachineList.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace tessel {

QValidator::State MachineNameValidator::validate(QString& input, int&) const
{
    if (MachineList::AcceptsName(input))
        return Acceptable;
    if (onLineEnd && (input.contains(QLatin1Char('\r')) || input.contains(QLatin1Char('\n'))))
        onLineEnd();
    return Invalid;
}

QWidget* MachineNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("MachineGridEditor"));
    editor->setFrame(false);
    auto* validator = new MachineNameValidator(editor);
    validator->onLineEnd = onLineEnd;
    editor->setValidator(validator);
    return editor;
}

bool MachineNameDelegate::eventFilter(QObject* editor, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            emit leaveRequested(key == Qt::Key_Tab);
            return true;
        }
        // Esc belongs to the dialog (Cancel), not to the cell.
        if (key == Qt::Key_Escape)
            return false;
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

} // namespace tessel
