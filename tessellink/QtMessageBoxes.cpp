#include "tessellink/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

namespace tessellink {

namespace {

// Qt ends the process when it finds no display; look before asking it for one.
bool DesktopAvailable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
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
