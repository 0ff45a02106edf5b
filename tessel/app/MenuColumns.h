#pragma once
// Machine menus of more than 25 items are shown in two columns. A Qt menu cannot break into
// columns, so the break is a bar: a separator marked as the column bar, and the item after
// it marked as the first of the second column.

#include <QString>
#include <QVariant>
#include <vector>

class QAction;
class QMenu;

namespace tessel {

// Adds an item captioned `caption` with `tag` as its data. When `startsColumn` is set, the
// column bar goes in first and the item is marked as starting the new column.
QAction* AddMachineItem(QMenu* menu, const QString& caption, int tag, bool startsColumn);

// True for the item that begins the second column.
bool StartsColumn(const QAction* item);

// Enables or disables a submenu: its item in the parent menu and the menu itself, so that
// neither can be left out of step with the other.
void EnableSubmenu(QMenu* menu, bool enabled);

// The items of `menu` by column, column bars left out.
std::vector<std::vector<QAction*>> MenuColumns(const QMenu* menu);

} // namespace tessel
