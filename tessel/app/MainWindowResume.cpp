// Resume after a lost line: when a download ends with its line lost or by Reset, File › Resume...
// opens the review window with the start block where that download stopped, moved back by the
// blocks the control may not have run. The review window finds the block from the history;
// here the offer is kept, the download chosen again where Reset cleared it, and the review
// window told what to read.

#include "tessel/app/MainWindow.h"
#include "tessel/review/RestartMessages.h"
#include "tessel/review/ReviewWindow.h"

#include <QAction>
#include <QMenu>

namespace tessel {

namespace {

// How long the review window waits for the history's last rows (the stop just written).
constexpr int kHistoryWaitMs = 3000;

} // namespace

void MainWindow::SetUpResume()
{
    mnuFileResume = new QAction(Text(msg::MenuResume), mnuFile);
    mnuFileResume->setObjectName(QStringLiteral("mnuFileResume"));
    const QList<QAction*> items = mnuFile->actions();
    const qsizetype review = items.indexOf(mnuFileReview);
    mnuFile->insertAction(review + 1 < items.size() ? items[review + 1] : nullptr, mnuFileResume);
    mnuFileResume->setEnabled(false);
    connect(mnuFileResume, &QAction::triggered, this, &MainWindow::mnuFileResumeClick);
    connect(session.get(), &TransferSession::RecordingChanged, this, &MainWindow::UpdateResumeOffer);
    connect(session.get(), &TransferSession::CommandsChanged, this, &MainWindow::ShowResumeOffer);
}

void MainWindow::UpdateResumeOffer(bool recording)
{
    if (recording) {
        // The prefix goes out now; the offer of an earlier download ends.
        transmittedPrefix = session->downloadPrefix;
        resumeOffer.reset();
    } else if (const std::optional<TransferSummary>& end = recorder->LastEnd();
               end && end->direction == HistoryDirection::Download
               && (end->outcome == TransferOutcome::LineLost || end->outcome == TransferOutcome::Reset)) {
        resumeOffer = ResumeOffer{session->MachineIndex(), end->machine, recorder->LastStart().filePath,
                                  transmittedPrefix};
    }
    ShowResumeOffer();
}

void MainWindow::ShowResumeOffer()
{
    if (mnuFileResume)
        mnuFileResume->setEnabled(resumeOffer && !session->Running());
}

void MainWindow::mnuFileResumeClick()
{
    if (!resumeOffer || session->Running())
        return;
    const ResumeOffer offer = *resumeOffer;
    // The record it went to, also when the list was edited since.
    int index = offer.machineIndex;
    if (QString::fromLatin1(machineTable.machines[std::size_t(index)].name) != offer.machine) {
        index = -1;
        for (int i = 1; i < machineTable.machineCount && index < 0; ++i) {
            if (QString::fromLatin1(machineTable.machines[std::size_t(i)].name) == offer.machine)
                index = i;
        }
        if (index < 0)
            return;
    }
    const bool chosen = session->Direction() == TransferDirection::Download && session->MachineIndex() == index
                        && session->File() == offer.file;
    if (!chosen) {
        machineTable.currentMachine = index;
        session->OfferCommandLineFile(offer.file);
        session->ChooseDownload(index, machineTable.machines[std::size_t(index)]);
    }
    OpenReview(true);
}

void MainWindow::SetRestartSource(ReviewWindow& review)
{
    if (history)
        (void)history->Flush(kHistoryWaitMs);
    const bool offered = resumeOffer && resumeOffer->machine == session->MachineName()
                         && resumeOffer->file == session->File();
    review.SetRestartSource(session->Machine(), history ? history->Path() : QString(),
                            offered ? std::optional<QByteArray>(resumeOffer->prefix) : std::nullopt);
}

} // namespace tessel
