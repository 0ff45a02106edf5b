// Transfer commands, the Download and Upload menu choices, the timers, and the window's
// part in the transfer at start-up and shutdown. Filled in with the transfer engine.

#include "tessel/app/MainForm.h"

namespace tessel {

void TMainForm::cmdGoClick() {}

void TMainForm::cmdResetClick() {}

void TMainForm::cmdStopClick() {}

void TMainForm::mnuCommDownloadClick(QAction* item)
{
    Q_UNUSED(item);
}

void TMainForm::mnuCommUploadClick(QAction* item)
{
    Q_UNUSED(item);
}

void TMainForm::Timer1Timer() {}

void TMainForm::Timer2Timer() {}

void TMainForm::Timer3Timer() {}

void TMainForm::SetUpTransfer()
{
    // The protocol component's HandshakeWait is set to 182 ticks here.
}

void TMainForm::ShutdownTransfer()
{
    // The port's dispatch thread is stopped and the port closed here, before the process ends.
}

} // namespace tessel
