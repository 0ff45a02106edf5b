#include "tessellink/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

#include <xcb/xcb.h>

namespace tessellink {

namespace {

bool XDisplayReachable()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return reachable;
}

// Qt ends the process when it cannot reach a display, and the launcher's exit code is to stay
// 0; so look before asking Qt for one.
bool DesktopAvailable()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") && XDisplayReachable();
}

} // namespace

QtMessageBoxes::QtMessageBoxes(int& argc, char** argv)
    : argc(argc)
    , argv(argv)
{
}

void QtMessageBoxes::Exclamation(const QString& caption, const QString& text)
{
    if (!DesktopAvailable()) {
        QTextStream(stderr) << caption << ": " << text << Qt::endl;
        return;
    }
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace tessellink
