// The status display and the program's message boxes. Every numbered text goes through the
// message table, so a language file can replace it; names and paths are shown as they are.

#include "tessel/app/MainWindow.h"
#include "tessel/platform/widgets/ControlText.h"
#include "tessel/platform/widgets/Dialogs.h"

#include <QLabel>

namespace tessel {

void MainWindow::ShowStatus(const Message& message)
{
    SetControlText(lblStatus, message);
}

void MainWindow::ShowStatus(const Message& message, const QString& rest)
{
    lblStatus->setText(Text(message) + rest);
}

void MainWindow::ClearStatus()
{
    lblStatus->clear();
}

void MainWindow::ShowOperation(const Message& message, const QString& rest)
{
    // A new choice: the line about the last transfer has served.
    ClearTransferSummary();
    lblOperation->setText(Text(message) + rest);
}

void MainWindow::ShowMessageBox(const Message& message)
{
    // Only the fatal configuration message carries the error icon.
    const MessageIcon icon = message.number == msg::ConfigReadFailed.number ? MessageIcon::Error : MessageIcon::None;
    AppDialogs().Message(Text(message), icon);
}

void MainWindow::ShowMessageBox(const QString& text)
{
    AppDialogs().Message(text, MessageIcon::None);
}

} // namespace tessel
