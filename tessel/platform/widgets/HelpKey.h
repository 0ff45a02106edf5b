#pragma once
// F1 help: every window and menu carries its help context number; F1 opens the help at the
// number of whatever has the keyboard (an open menu first, then the focused window).

#include <QObject>
#include <functional>

namespace tessel {

// Gives `object` (a window, a widget or a menu) its help context number.
void SetHelpContext(QObject* object, int context);

// The context of `object` or of the nearest parent that has one; 0 when none has.
int HelpContextOf(const QObject* object);

// The context F1 means now: the open popup menu's, else the focused widget's, else the
// active window's.
int ActiveHelpContext();

// Watches the whole application for F1 and calls `onHelp` with the active context.
class HelpKeyFilter : public QObject {
    Q_OBJECT
public:
    explicit HelpKeyFilter(std::function<void(int)> onHelp, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(int)> onHelp;
};

} // namespace tessel
