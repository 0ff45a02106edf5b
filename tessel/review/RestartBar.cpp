#include "tessel/review/RestartBar.h"

#include "tessel/review/LastStop.h"
#include "tessel/review/RestartMessages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolButton>

namespace tessel {

namespace {

constexpr int kMargin = 2;
constexpr int kSequenceNumberWidth = 48;

QToolButton* MakeButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

RestartBar::RestartBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RestartBar"));
    setAutoFillBackground(true);
    txtSequenceNumber = new QLineEdit(this);
    txtSequenceNumber->setObjectName(QStringLiteral("txtSequenceNumber"));
    txtSequenceNumber->setFixedWidth(kSequenceNumberWidth);
    // A sequence number, with or without its N.
    txtSequenceNumber->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[Nn]?[0-9]{0,9}")), txtSequenceNumber));
    cmdGoToN = MakeButton(this, "cmdGoToN");
    cmdPreviousTool = MakeButton(this, "cmdPreviousTool");
    cmdNextTool = MakeButton(this, "cmdNextTool");
    cmdLastStop = MakeButton(this, "cmdLastStop");
    lblBlocksBack = new QLabel(this);
    lblBlocksBack->setObjectName(QStringLiteral("lblBlocksBack"));
    lblBlocksBack->setTextFormat(Qt::PlainText);
    spnBlocksBack = new QSpinBox(this);
    spnBlocksBack->setObjectName(QStringLiteral("spnBlocksBack"));
    spnBlocksBack->setRange(0, kMostResumeBlocksBack);
    lblBlocksBack->setBuddy(spnBlocksBack);
    cmdSuggestPrefix = MakeButton(this, "cmdSuggestPrefix");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    row->setSpacing(4);
    row->addWidget(txtSequenceNumber);
    row->addWidget(cmdGoToN);
    row->addSpacing(4);
    row->addWidget(cmdPreviousTool);
    row->addWidget(cmdNextTool);
    row->addSpacing(4);
    row->addWidget(cmdLastStop);
    row->addWidget(lblBlocksBack);
    row->addWidget(spnBlocksBack);
    row->addStretch(1);
    row->addWidget(cmdSuggestPrefix);
    ApplyCaptions();
}

void RestartBar::ApplyCaptions()
{
    cmdGoToN->setText(Text(msg::GoToSequenceNumber));
    cmdPreviousTool->setText(Text(msg::PreviousToolChange));
    cmdNextTool->setText(Text(msg::NextToolChange));
    cmdLastStop->setText(Text(msg::LastStop));
    lblBlocksBack->setText(Text(msg::BlocksBack));
    cmdSuggestPrefix->setText(Text(msg::SuggestPrefix));
}

int RestartBar::BarHeight() const
{
    return sizeHint().height();
}

} // namespace tessel
