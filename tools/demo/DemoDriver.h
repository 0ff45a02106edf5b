#pragma once
// Drives Tessel's main window the way an operator does: picks a machine in the Download or
// Upload menu, answers the file dialog, presses Connect and then Transmit or Receive, and
// waits for the end, printing each new text of the status line on the way.

#include "tessel/app/MainWindow.h"
#include "tessel/platform/widgets/Dialogs.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

namespace tessel::demo {

// Message boxes and questions are printed (nobody is there to close them; a question is
// answered Yes, a choice with its first button); file and folder dialogs are answered from `answers`, which the driver fills
// ("" or none left: cancelled).
class PrintingDialogs : public Dialogs {
public:
    std::deque<QString> answers;

    void Message(const QString& text, MessageIcon icon) override;
    void Ask(const QString& text, std::function<void(bool yes)> answer) override;
    int Choose(const QString& text, const QStringList& buttons) override;
    QString OpenFile(const FileDialogRequest& request) override;
    QString SaveFile(const FileDialogRequest& request) override;
    QString PickFolder(const FolderRequest& request) override;
    using Dialogs::PickFolder;

private:
    QString NextAnswer();
};

struct TransferRun {
    bool finished = false;     // the transfer came to its normal end
    QString failure;           // why not, when it did not
    QString finalStatus;
    QByteArray prepared;       // download: the prepared file as Tessel sent it
    qint64 bytesReceived = 0;  // upload: what the protocol took off the line
    double seconds = 0;
};

class DemoDriver {
public:
    DemoDriver(MainWindow& form, PrintingDialogs& dialogs, int timeoutSeconds);

    // Saves a picture of the window once a download is this far along (empty: none).
    void GrabDuringDownload(const QString& pngPath, int atPercent);
    QString GrabbedPath() const { return grabbed ? grabPath : QString(); }

    // Ends the running transfer with Reset and refuses the next ones (Ctrl-C, SIGTERM).
    void Interrupt();
    bool Interrupted() const { return interrupted; }

    const MachineConfig* FindMachine(const QString& name) const;
    TransferRun Download(const QString& machine, const QString& file);
    TransferRun Upload(const QString& machine, const QString& target);

private:
    bool Choose(QMenu* menu, const QString& machine, const QString& file);
    void Watch();
    bool WaitUntil(const std::function<bool()>& done);
    void Press(QPushButton* button, const char* name);
    // Starts the clock of a transfer; false (failure set) once interrupted.
    bool Begin(TransferRun& run);
    void Finish(TransferRun& run, bool ok, const QString& failure);

    MainWindow& form;
    PrintingDialogs& dialogs;
    int timeoutSeconds;
    QTimer watcher;
    QTimer deadline;
    QElapsedTimer clock;
    QString lastStatus;
    bool timedOut = false;
    bool interrupted = false;
    QString grabPath;
    int grabPercent = 0;
    bool grabbed = false;
};

} // namespace tessel::demo
