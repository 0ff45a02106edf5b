/*
 * Runs the main window through a download or an upload the way an operator would, printing each
 * step. PrintingDialogs answers every dialog: messages are printed, questions get yes or the first
 * button, and file dialogs take paths from a queue. Begin resets the run, Choose queues the file
 * and picks the machine's menu item, Connect and then Transmit or Receive are pressed, and
 * WaitUntil pumps events until the session stops. Meanwhile a timer prints each status change and
 * may grab a screenshot, and a deadline timer presses Reset. Finish stops both timers and fills in
 * the run's result.
 */
#include "tools/demo/DemoDriver.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/transfer/WaitPump.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>

#include <cstdio>

namespace tessel::demo {

namespace {

// The status line is looked at this often; the window's own wait loops let the look run.
constexpr int kWatchIntervalMs = 2;

// A file that can't be opened reads as empty, the same as an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Print(const QString& line)
{
    // Flushed so the lines come out in order when the output is piped.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

void PrintingDialogs::Message(const QString& text, MessageIcon)
{
    // Newlines become spaces so each message prints as one line.
    Print(QStringLiteral("           message box: %1").arg(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
}

void PrintingDialogs::Ask(const QString& text, std::function<void(bool yes)> answer)
{
    Print(QStringLiteral("           question: %1 Yes").arg(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
    // Yes is given through a zero-delay timer, so the callback runs from the event loop after Ask
    // has returned, not inside it.
    QTimer::singleShot(0, [answer = std::move(answer)] { answer(true); });
}

int PrintingDialogs::Choose(const QString& text, const QStringList& buttons)
{
    Print(QStringLiteral("           question: %1 %2").arg(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                           buttons.value(0)));
    return 0;
}

// Paths are queued by DemoDriver::Choose; once the queue is empty every file dialog gets an empty
// string.
QString PrintingDialogs::NextAnswer()
{
    if (answers.empty())
        return QString();
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}

QString PrintingDialogs::OpenFile(const FileDialogRequest&)
{
    return NextAnswer();
}

QString PrintingDialogs::SaveFile(const FileDialogRequest&)
{
    return NextAnswer();
}

QString PrintingDialogs::PickFolder(const FolderRequest&)
{
    return NextAnswer();
}

DemoDriver::DemoDriver(MainWindow& form, PrintingDialogs& dialogs, int timeoutSeconds)
    : form(form), dialogs(dialogs), timeoutSeconds(timeoutSeconds)
{
    watcher.setInterval(kWatchIntervalMs);
    QObject::connect(&watcher, &QTimer::timeout, [this] { Watch(); });
    deadline.setSingleShot(true);
    // timedOut is set before Reset is clicked, so WaitUntil stops and Finish reports the timeout.
    QObject::connect(&deadline, &QTimer::timeout, [this] {
        timedOut = true;
        Print(QStringLiteral("           no end after %1 s: pressing Reset").arg(this->timeoutSeconds));
        this->form.cmdReset->click();
    });
    clock.start();
}

// Watch saves the window once a running download's progress reaches atPercent.
void DemoDriver::GrabDuringDownload(const QString& pngPath, int atPercent)
{
    grabPath = pngPath;
    grabPercent = atPercent;
    grabbed = false;
}

// Only the first call presses Reset; interrupted stays set, so every later Begin fails.
void DemoDriver::Interrupt()
{
    if (interrupted)
        return;
    interrupted = true;
    Print(QStringLiteral("           interrupted: pressing Reset"));
    form.cmdReset->click();
}

const MachineConfig* DemoDriver::FindMachine(const QString& name) const
{
    const MachineTable& table = form.machineTable;
    // Slot 0 is skipped; the search stops at the table's count or kMachineSlots, whichever is
    // smaller, and names must match exactly in Latin-1.
    for (int i = 1; i < table.machineCount && i < kMachineSlots; ++i) {
        if (table.machines[std::size_t(i)].name == name.toLatin1())
            return &table.machines[std::size_t(i)];
    }
    return nullptr;
}

bool DemoDriver::Choose(QMenu* menu, const QString& machine, const QString& file)
{
    for (QAction* item : menu->actions()) {
        const int index = item->data().toInt();
        // Each item's data holds its machine slot; the name is checked on that slot.
        if (index > 0 && index < kMachineSlots
            && form.machineTable.machines[std::size_t(index)].name == machine.toLatin1()) {
            Print(QStringLiteral("           menu %1 > %2").arg(menu->title().remove(QLatin1Char('&')), item->text()));
            // The path is queued before the item triggers, because the dialog the item opens takes
            // its answer from this queue.
            dialogs.answers.push_back(file);
            item->trigger();
            return true;
        }
    }
    Print(QStringLiteral("           the %1 menu has no item for %2").arg(menu->title().remove(QLatin1Char('&')), machine));
    return false;
}

void DemoDriver::Watch()
{
    const QString status = form.lblStatus->text();
    if (status != lastStatus) {
        lastStatus = status;
        // Seconds since Begin, seven wide with two decimals: 1234 ms prints as "   1.23".
        Print(QStringLiteral("  %1 s  %2").arg(double(clock.elapsed()) / 1000.0, 7, 'f', 2).arg(status));
    }
    if (!grabPath.isEmpty() && !grabbed && form.session->Direction() == TransferDirection::Download && form.session->Running()
        && form.progress->value() >= grabPercent) {
        // grabbed is true only if the save worked, so a failed save is tried again on the next
        // tick.
        grabbed = form.grab().save(grabPath);
    }
}

bool DemoDriver::WaitUntil(const std::function<bool()>& done)
{
    // Each pump runs the event loop for a moment so the watcher and deadline timers can fire.
    while (!done() && !timedOut && !interrupted)
        PumpEvents(std::chrono::milliseconds(kWatchIntervalMs));
    return !timedOut && !interrupted;
}

void DemoDriver::Press(QPushButton* button, const char* name)
{
    // Watching before and after the click prints the status on both sides of it.
    Watch();
    if (!button->isEnabled()) {
        Print(QStringLiteral("           %1 is not enabled").arg(QString::fromLatin1(name)));
        return;
    }
    Print(QStringLiteral("           press %1").arg(button->text()));
    button->click();
    Watch();
}

bool DemoDriver::Begin(TransferRun& run)
{
    if (interrupted) {
        run.failure = QStringLiteral("interrupted");
        return false;
    }
    // lastStatus is cleared so the first Watch prints the status even if it is unchanged from the
    // previous run.
    clock.restart();
    lastStatus.clear();
    timedOut = false;
    return true;
}

void DemoDriver::Finish(TransferRun& run, bool ok, const QString& failure)
{
    // The timers are stopped first so no Reset is pressed after the result is taken.
    deadline.stop();
    watcher.stop();
    Watch();
    run.finalStatus = form.lblStatus->text();
    run.seconds = double(clock.elapsed()) / 1000.0;
    run.finished = ok && !timedOut && !interrupted;
    // An interrupt takes precedence over a timeout, and a timeout over the caller's failure text.
    if (interrupted)
        run.failure = QStringLiteral("interrupted");
    else if (!run.finished)
        run.failure = timedOut ? QStringLiteral("no end within %1 s").arg(timeoutSeconds) : failure;
}

TransferRun DemoDriver::Download(const QString& machine, const QString& file)
{
    TransferRun run;
    if (!Begin(run))
        return run;
    const MachineConfig* m = FindMachine(machine);
    if (!m || !Choose(form.mnuCommDownload, machine, file)) {
        run.failure = QStringLiteral("no download machine named %1").arg(machine);
        return run;
    }
    watcher.start();
    Press(form.cmdGo, "Connect");
    // Connect must have opened the line and made Transmit the next action; anything else ends the
    // run here.
    if (form.session->Commands().go != GoAction::Transmit) {
        Finish(run, false, QStringLiteral("Connect did not open the line and prepare the program"));
        return run;
    }
    // The prepared bytes are read before transmitting so they can be compared with what the
    // machine stored.
    run.prepared = ReadAll(form.session->preparedPath);
    // The deadline covers only the transfer itself, not the Connect step.
    deadline.start(timeoutSeconds * 1000);
    Press(form.cmdGo, "Transmit");
    WaitUntil([this] { return !form.session->Running(); });
    // With a DownloadEnd string the run must end on the machine's completion message, without one
    // on the plain download-complete message.
    const QString expected = Text(m->triggers[DownloadEnd].isEmpty() ? msg::DownloadComplete : msg::MachineCompletion);
    const QString status = form.lblStatus->text();
    Finish(run, status == expected, QStringLiteral("the download ended with \"%1\"").arg(status));
    return run;
}

TransferRun DemoDriver::Upload(const QString& machine, const QString& target)
{
    TransferRun run;
    if (!Begin(run))
        return run;
    if (!FindMachine(machine) || !Choose(form.mnuCommUpload, machine, target)) {
        run.failure = QStringLiteral("no upload machine named %1").arg(machine);
        return run;
    }
    watcher.start();
    Press(form.cmdGo, "Connect");
    if (form.session->Commands().go != GoAction::Receive) {
        Finish(run, false, QStringLiteral("Connect did not open the line"));
        return run;
    }
    deadline.start(timeoutSeconds * 1000);
    Press(form.cmdGo, "Receive");
    WaitUntil([this] { return !form.session->Running(); });
    // Without an End string the operator decides that the data is complete.
    if (!timedOut && !interrupted && form.session->SavePending())
        Press(form.cmdStop, "Stop");
    // Taken from the protocol before Finish, whatever the outcome.
    run.bytesReceived = form.session->Protocol1.BytesTransferred();
    const QString status = form.lblStatus->text();
    // Any of three status texts counts as saved, but only if the target also exists as a file.
    const bool saved = status == Text(msg::EndOfDataSaved) || status == Text(msg::UploadComplete)
                       || status == Text(msg::FileSaved);
    Finish(run, saved && QFileInfo(target).isFile(),
           QStringLiteral("the upload ended with \"%1\"").arg(status));
    return run;
}

} // namespace tessel::demo
