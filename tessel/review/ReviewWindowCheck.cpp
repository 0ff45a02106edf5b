// The review window's program check: a bar under the program with Check Program and the
// outcome of the last check. The report comes in a message box; the caret goes to the first
// block found, where the operator looks next.

#include "tessel/review/ReviewWindow.h"

#include "tessel/platform/widgets/Dialogs.h"
#include "tessel/review/ProgramView.h"
#include "tessel/transfer/ProgramCheck.h"
#include "tessel/transfer/ProgramCheckMessages.h"
#include "tessel/transfer/ProgramCheckText.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace tessel {

namespace {

constexpr int kCheckBarHeight = 29;
constexpr int kCheckButtonWidth = 110;
constexpr int kCheckGap = 6;

} // namespace

void ReviewWindow::CreateCheckBar()
{
    cmdCheck = new QPushButton(Text(msg::CheckProgram), this);
    cmdCheck->setObjectName(QStringLiteral("cmdCheck"));
    cmdCheck->setAutoDefault(false);   // Enter stays with Close and the search box
    lblCheck = new QLabel(this);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    lblCheck->setTextFormat(Qt::PlainText);
    connect(cmdCheck, &QPushButton::clicked, this, &ReviewWindow::cmdCheckClick);
    cmdCheck->hide();
    lblCheck->hide();
}

void ReviewWindow::OfferProgramCheck(const MachineConfig& machine, const ProgramRules& rules,
                                     const CodeTable& codeTable)
{
    checkSubject = CheckSubject{machine, rules, codeTable};
    cmdCheck->show();
    lblCheck->show();
    FormResize();
}

int ReviewWindow::LayOutCheckBar(int bottom)
{
    if (!checkSubject)
        return 0;
    const int top = bottom - kCheckBarHeight;
    const int buttonTop = top + (kCheckBarHeight - kButtonHeight) / 2;
    cmdCheck->setGeometry(0, buttonTop, kCheckButtonWidth, kButtonHeight);
    lblCheck->setGeometry(kCheckButtonWidth + kCheckGap, top, std::max(0, width() - kCheckButtonWidth - kCheckGap),
                          kCheckBarHeight);
    return kCheckBarHeight;
}

void ReviewWindow::cmdCheckClick()
{
    if (!checkSubject)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ProgramCheckResult result =
        CheckProgram(txtReview->Program().Bytes(), checkSubject->machine, checkSubject->rules, checkSubject->codeTable);
    QGuiApplication::restoreOverrideCursor();
    const QString report = ProgramCheckReport(result, checkSubject->rules);
    // The bar keeps the outcome in one line, the first finding and how many more; the whole
    // report stays in its tip.
    QStringList outcome = ProgramCheckReport(result, checkSubject->rules, 1).split(QLatin1Char('\n'));
    if (outcome.size() > 1)
        outcome.removeFirst();
    lblCheck->setText(outcome.join(QStringLiteral("  ")));
    lblCheck->setToolTip(report);
    for (const ProgramFinding& finding : result.findings) {
        if (finding.block > 0 && finding.block <= txtReview->Program().LineCount()) {
            txtReview->SelectLine(finding.block - 1);
            txtReview->ScrollLineToTop(finding.block - 1);
            break;
        }
    }
    AppDialogs().Message(report);
}

} // namespace tessel
