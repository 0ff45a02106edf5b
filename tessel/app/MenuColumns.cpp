#include "tessel/app/MenuColumns.h"

#include <QAction>
#include <QMenu>

namespace tessel {

namespace {
constexpr const char* kColumnBar = "columnBar";
constexpr const char* kStartsColumn = "startsColumn";
} // namespace

QAction* AddMachineItem(QMenu* menu, const QString& caption, int tag, bool startsColumn)
{
    if (startsColumn) {
        QAction* bar = menu->addSeparator();
        bar->setProperty(kColumnBar, true);
    }
    QAction* item = menu->addAction(caption);
    item->setData(tag);
    if (startsColumn)
        item->setProperty(kStartsColumn, true);
    return item;
}

bool StartsColumn(const QAction* item)
{
    return item && item->property(kStartsColumn).toBool();
}

void EnableSubmenu(QMenu* menu, bool enabled)
{
    menu->setEnabled(enabled);
    menu->menuAction()->setEnabled(enabled);
}

std::vector<std::vector<QAction*>> MenuColumns(const QMenu* menu)
{
    std::vector<std::vector<QAction*>> columns;
    for (QAction* action : menu->actions()) {
        if (action->property(kColumnBar).toBool())
            continue;
        if (columns.empty() || StartsColumn(action))
            columns.emplace_back();
        columns.back().push_back(action);
    }
    return columns;
}

} // namespace tessel
