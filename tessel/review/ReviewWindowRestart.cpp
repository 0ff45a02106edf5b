// The review window's restart assistant: its row of controls over the program and the list
// beside the prefix of what the suggested prefix cannot carry over. Each control asks the
// core (RestartSearch, PrefixSuggestion, LastStop) and shows the answer; nothing here sends.

#include "tessel/review/ReviewWindow.h"

#include "tessel/history/HistoryMessages.h"
#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/review/LastStop.h"
#include "tessel/review/Latin1TextEdit.h"
#include "tessel/review/PrefixSuggestion.h"
#include "tessel/review/ProgramView.h"
#include "tessel/review/RestartBar.h"
#include "tessel/review/RestartMessages.h"
#include "tessel/review/RestartSearch.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessel {

namespace {

// The share of the prefix area's width the list of warnings takes.
constexpr int kCarryOverPercent = 40;

void Tell(const QString& text)
{
    AppDialogs().Message(text, MessageIcon::None);
}

} // namespace

void ReviewWindow::CreateRestartControls()
{
    restartBar = new RestartBar(this);
    txtReview->SetTopMargin(restartBar->BarHeight());
    restartBar->txtSequenceNumber->installEventFilter(this);
    connect(restartBar->cmdGoToN, &QToolButton::clicked, this, &ReviewWindow::cmdGoToNClick);
    connect(restartBar->cmdPreviousTool, &QToolButton::clicked, this, &ReviewWindow::cmdPreviousToolClick);
    connect(restartBar->cmdNextTool, &QToolButton::clicked, this, &ReviewWindow::cmdNextToolClick);
    connect(restartBar->cmdLastStop, &QToolButton::clicked, this, &ReviewWindow::cmdLastStopClick);
    connect(restartBar->cmdSuggestPrefix, &QToolButton::clicked, this, &ReviewWindow::cmdSuggestPrefixClick);
    restartBar->cmdLastStop->setEnabled(false);
    restartBar->spnBlocksBack->setValue(ResumeBlocksBack());
    connect(restartBar->spnBlocksBack, &QSpinBox::valueChanged, this, [](int blocks) { KeepResumeBlocksBack(blocks); });

    grpCarryOver = new QGroupBox(Text(msg::NotCarriedOver), this);
    grpCarryOver->setObjectName(QStringLiteral("grpCarryOver"));
    lstCarryOver = new QListWidget(grpCarryOver);
    lstCarryOver->setObjectName(QStringLiteral("lstCarryOver"));
    // Each warning whole, on as many lines as the list's width needs.
    lstCarryOver->setWordWrap(true);
    lstCarryOver->setResizeMode(QListView::Adjust);
    lstCarryOver->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inside = new QVBoxLayout(grpCarryOver);
    inside->setContentsMargins(4, 4, 4, 4);
    inside->addWidget(lstCarryOver);
    // A warning chosen shows its block.
    connect(lstCarryOver, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        GoToLine(item->data(Qt::UserRole).toLongLong());
    });
    lstCarryOver->installEventFilter(this);
    grpCarryOver->hide();
}

bool ReviewWindow::RestartKeyPress(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (watched == restartBar->txtSequenceNumber) {
        cmdGoToNClick();
        return true;
    }
    if (watched == lstCarryOver) {
        if (const QListWidgetItem* item = lstCarryOver->currentItem())
            GoToLine(item->data(Qt::UserRole).toLongLong());
        return true;
    }
    return false;
}

void ReviewWindow::PlaceRestartControls()
{
    const int frame = txtReview->frameWidth();
    const QRect view = txtReview->geometry();
    restartBar->setGeometry(view.x() + frame, view.y() + frame, view.width() - 2 * frame, restartBar->BarHeight());
    restartBar->raise();
}

int ReviewWindow::PlaceCarryOver(int prefixHeight)
{
    if (lstCarryOver->count() == 0)
        return 0;
    const int listWidth = width() * kCarryOverPercent / 100;
    grpCarryOver->setGeometry(width() - listWidth, 0, listWidth, prefixHeight);
    return listWidth;
}

void ReviewWindow::ShowCarryOver(const std::vector<CarryOverWarning>& warnings)
{
    lstCarryOver->clear();
    for (const CarryOverWarning& warning : warnings) {
        auto* item = new QListWidgetItem(CarryOverText(warning), lstCarryOver);
        item->setData(Qt::UserRole, warning.line);
        item->setToolTip(item->text());
    }
    grpCarryOver->setVisible(!warnings.empty());
}

void ReviewWindow::SetRestartSource(const MachineConfig& machine, const QString& history,
                                    std::optional<QByteArray> prefix)
{
    restartMachine = machine;
    historyPath = history;
    sentPrefix = std::move(prefix);
    restartBar->cmdLastStop->setEnabled(true);
}

void ReviewWindow::GoToLine(qint64 line)
{
    txtReview->SelectLine(line);
    txtReview->ScrollLineToTop(line);
    txtReview->setFocus();
}

void ReviewWindow::cmdGoToNClick()
{
    QString text = restartBar->txtSequenceNumber->text();
    if (text.startsWith(QLatin1Char('N'), Qt::CaseInsensitive))
        text.remove(0, 1);
    if (text.isEmpty())
        return;
    const qint64 number = text.toLongLong();
    const qint64 line = FindSequenceNumber(txtReview->Program(), number, txtReview->SelectionStartLine());
    if (line < 0) {
        Tell(Text(msg::NoSuchSequenceNumber).arg(number));
        return;
    }
    GoToLine(line);
}

void ReviewWindow::GoToToolChange(bool forward)
{
    const qint64 from = txtReview->SelectionStartLine();
    const qint64 line = FindToolChange(txtReview->Program(), from,
                                       forward ? SearchDirection::Forward : SearchDirection::Backward,
                                       ReadToolChangeCode(kToolChangeCode));
    if (line < 0) {
        Tell(Text(msg::NoToolChangeThatWay).arg(QLatin1String(kToolChangeCode)).arg(from + 1));
        return;
    }
    GoToLine(line);
}

void ReviewWindow::cmdPreviousToolClick()
{
    GoToToolChange(false);
}

void ReviewWindow::cmdNextToolClick()
{
    GoToToolChange(true);
}

qint64 ReviewWindow::LastStopLine()
{
    if (!restartMachine)
        return -1;
    LastStopQuery query;
    query.historyPath = historyPath;
    query.machine = *restartMachine;
    query.filePath = fileName;
    query.sentPrefix = sentPrefix;
    query.blocksBack = restartBar->spnBlocksBack->value();
    const LastStop stop = FindLastStop(query, txtReview->Program());
    switch (stop.status) {
    case LastStop::Status::NotInHistory:
        Tell(Text(msg::NoStoppedDownload));
        return -1;
    case LastStop::Status::HistoryUnreadable:
        Tell(Text(msg::HistoryUnreadable) + stop.failure);
        return -1;
    case LastStop::Status::Found:
        break;
    }
    if (stop.prefixUnknown)
        Tell(Text(msg::StopPrefixUnknown).arg(stop.line + 1));
    return stop.line;
}

void ReviewWindow::cmdLastStopClick()
{
    const qint64 line = LastStopLine();
    if (line >= 0)
        GoToLine(line);
}

void ReviewWindow::StartAtLastStop()
{
    const qint64 line = LastStopLine();
    if (line < 0)
        return;
    // As Set Block would: the first line is no restart.
    blockNumber = line == 0 ? 0 : static_cast<int>(line + 1);
    restartChanged = true;
}

void ReviewWindow::cmdSuggestPrefixClick()
{
    // A prefix belongs to a start block: without one, the caret's block becomes it.
    if (blockNumber == 0)
        cmdSetBlockClick();
    const qint64 restartLine = blockNumber == 0 ? 0 : blockNumber - 1;
    const PrefixSuggestion suggestion = SuggestPrefix(txtReview->Program(), restartLine, kToolChangeCode);
    ShowPrefixEditor(true);
    txtPrefix->setPlainText(suggestion.EditorText());
    ShowCarryOver(suggestion.warnings);
    FormResize();
    txtReview->ScrollLineToTop(restartLine);
    txtPrefix->setFocus();
}

} // namespace tessel
