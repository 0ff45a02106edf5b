#pragma once
// The cell editor of the machine list's grid: a line edit that takes only characters a
// machine name can keep in the configuration file. Tab leaves the grid instead of walking
// its rows.

#include <QStyledItemDelegate>
#include <QValidator>

#include <functional>

namespace tessel {

// Refuses a keystroke or paste that would put a line end or a character beyond Latin-1 into
// a name: nothing of it is entered. A line end can only come from a paste, and the operator
// is told why (`onLineEnd`); a character without a byte is simply not taken.
class MachineNameValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;

    std::function<void()> onLineEnd;
};

class MachineNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    // Called when a paste with a line end was refused, for every editor this delegate makes.
    std::function<void()> onLineEnd;

signals:
    // Tab or Shift+Tab in the cell: the operator leaves the grid, not the row.
    void leaveRequested(bool forward);

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;
};

} // namespace tessel
