#include "tessel/platform/widgets/HelpKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tessel {

namespace {
constexpr const char* kHelpContextProperty = "helpContext";
}

void SetHelpContext(QObject* object, int context)
{
    if (object)
        object->setProperty(kHelpContextProperty, context);
}

int HelpContextOf(const QObject* object)
{
    for (; object; object = object->parent()) {
        const QVariant value = object->property(kHelpContextProperty);
        if (value.isValid() && value.toInt() > 0)
            return value.toInt();
    }
    return 0;
}

int ActiveHelpContext()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        if (int context = HelpContextOf(popup))
            return context;
    if (QWidget* focus = QApplication::focusWidget())
        if (int context = HelpContextOf(focus))
            return context;
    if (QWidget* window = QApplication::activeWindow())
        return HelpContextOf(window);
    return 0;
}

HelpKeyFilter::HelpKeyFilter(std::function<void(int)> onHelp, QObject* parent)
    : QObject(parent)
    , onHelp(std::move(onHelp))
{
}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    // The same key event may pass the filter for the widget and each of its parents;
    // only the first one counts.
    if (key->isAutoRepeat())
        return true;
    int context = ActiveHelpContext();
    if (context == 0)
        context = HelpContextOf(watched);
    if (onHelp)
        onHelp(context);
    return true;
}

} // namespace tessel
