// Tessel: serial DNC communications for CNC machine tools.

#include "tessel/app/MainWindow.h"
#include "tessel/platform/system/SignalClose.h"
#include "tessel/platform/system/TempFolder.h"
#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/platform/widgets/HelpWindow.h"

#include <QApplication>

#include <exception>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessel"));
    // The main window decides when the program ends (and with which exit code).
    QApplication::setQuitOnLastWindowClosed(false);

    int exitCode = 0;
    {
        tessel::MainWindow mainForm;
        // A signal ends Tessel at once, a running transfer too: nobody is there to ask.
        const auto closeNow = [&mainForm] {
            mainForm.FormClose();
            mainForm.close();
        };
        if (!tessel::CloseOnTerminationSignals(closeNow))
            qWarning("tessel: SIGTERM and Ctrl-C will end Tessel without saving the window placement");
        mainForm.show();
        try {
            // A close during start-up (a signal while a start-up message box was open) has
            // ended the window already; the main loop would then wait for ever.
            exitCode = mainForm.Closed() ? mainForm.ExitCode() : QApplication::exec();
        } catch (const std::exception& error) {
            tessel::AppDialogs().Message(QString::fromLocal8Bit(error.what()), tessel::MessageIcon::None);
        } catch (...) {
            tessel::AppDialogs().Message(QString(), tessel::MessageIcon::None);
        }
    }
    delete tessel::HelpWindow::Current();
    tessel::RemovePrivateTempFolder();
    return exitCode;
}
