#include "tessellink/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

#include <cstdlib>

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

void ToStandardError(const QString& caption, const QString& text)
{
    QTextStream(stderr) << caption << ": " << text << Qt::endl;
}

// The box's words while it is being shown, for the one place that cannot be handed them.
QString boxCaption;
QString boxText;
QtMessageHandler qtHandler = nullptr;

// A platform named in the environment (QT_QPA_PLATFORM, WAYLAND_DISPLAY) may still fail to
// reach a display, and Qt then aborts with its fatal message. The operator gets the box's
// words on standard error instead, and the exit code stays 0.
void EndWithoutADisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        qtHandler(type, context, message);
        return;
    }
    ToStandardError(boxCaption, boxText);
    std::_Exit(0);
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
        ToStandardError(caption, text);
        return;
    }
    boxCaption = caption;
    boxText = text;
    qtHandler = qInstallMessageHandler(EndWithoutADisplay);
    {
        QApplication application(argc, argv);
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    qInstallMessageHandler(qtHandler);
}

} // namespace tessellink
