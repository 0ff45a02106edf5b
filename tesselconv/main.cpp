// tesselconv: turns a release-2 configuration file into the binary file Tessel reads.

#include "tesselconv/CommandLine.h"
#include "tesselconv/ConversionDialogs.h"
#include "tesselconv/ConversionWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

QStringList Arguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    // With options there is no window, so no display is needed.
    if (tesselconv::WantsCommandLine(Arguments(argc, argv))) {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return tesselconv::RunCommandLine(QCoreApplication::arguments(),
                                          QCoreApplication::applicationFilePath(), out, err);
    }

    QApplication app(argc, argv);
    // Qt has taken its own options; anything left is no option of the window's, and the
    // command-line form says what is wrong with it.
    if (QCoreApplication::arguments().size() > 1) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        return tesselconv::RunCommandLine(QCoreApplication::arguments(),
                                          QCoreApplication::applicationFilePath(), out, err);
    }
    QApplication::setApplicationName(QStringLiteral("tesselconv"));
    QApplication::setQuitOnLastWindowClosed(false);
    tesselconv::QtConversionDialogs dialogs;
    tesselconv::ConversionEnvironment environment;
    environment.programPath = QCoreApplication::applicationFilePath();
    environment.dialogs = &dialogs;
    tesselconv::ConversionWindow window(environment);
    QObject::connect(&window, &tesselconv::ConversionWindow::closed, &app, &QCoreApplication::quit);
    window.show();
    return QApplication::exec();
}
