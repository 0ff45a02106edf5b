// The program check from the main window: the chosen machine's rules (kept per machine name,
// else what its settings say) in the review window, and before Transmit when they ask for it.

#include "tessel/app/MainWindow.h"
#include "tessel/config/ProgramRulesStore.h"
#include "tessel/platform/system/SettingsStore.h"
#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/review/ReviewWindow.h"
#include "tessel/transfer/ProgramCheck.h"
#include "tessel/transfer/ProgramCheckMessages.h"
#include "tessel/transfer/ProgramCheckText.h"

#include <QGuiApplication>

namespace tessel {

void MainWindow::OfferProgramCheck(ReviewWindow& review)
{
    if (session->Direction() != TransferDirection::Download)
        return;
    const MachineConfig& machine = session->Machine();
    review.OfferProgramCheck(machine, ProgramRulesFor(SettingsStore(), machine), BuildCodeTable(translationPath));
}

bool MainWindow::ProgramCheckAllowsTransmit()
{
    if (session->Direction() != TransferDirection::Download || session->Commands().go != GoAction::Transmit)
        return true;
    const MachineConfig& machine = session->Machine();
    const ProgramRules rules = ProgramRulesFor(SettingsStore(), machine);
    if (!rules.checkBeforeSend)
        return true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ProgramCheckResult result = CheckProgramFile(session->File(), machine, rules, BuildCodeTable(translationPath));
    QGuiApplication::restoreOverrideCursor();
    if (result.Clean())
        return true;
    // Cancel is the harmless answer Escape gives.
    return AppDialogs().Choose(ProgramCheckReport(result, rules), {Text(msg::SendAnyway), Text(msg::Cancel)}) == 0;
}

} // namespace tessel
