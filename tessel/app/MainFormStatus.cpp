// The status display and the program's message boxes. Every numbered text goes through the
// message table, so a language file can replace it; names and paths are shown as they are.

#include "tessel/app/MainForm.h"
#include "tessel/platform/widgets/ControlText.h"
#include "tessel/platform/widgets/Dialogs.h"

#include <QLabel>

namespace tessel {

void TMainForm::ShowStatus(const Message& message)
{
    SetControlText(lblStatus, message);
}

void TMainForm::ShowStatus(const Message& message, const QString& rest)
{
    lblStatus->setText(Text(message) + rest);
}

void TMainForm::ClearStatus()
{
    lblStatus->clear();
}

void TMainForm::ShowOperation(const Message& message, const QString& rest)
{
    lblOperation->setText(Text(message) + rest);
}

void TMainForm::ShowMessageBox(const Message& message)
{
    // Only the fatal configuration message carries the error icon.
    const MessageIcon icon = message.number == msg::ConfigReadFailed.number ? MessageIcon::Error : MessageIcon::None;
    AppDialogs().Message(Text(message), icon);
}

void TMainForm::ShowMessageBox(const QString& text)
{
    AppDialogs().Message(text, MessageIcon::None);
}

} // namespace tessel
