#include "tessel/review/ReviewWindow.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/widgets/ControlText.h"
#include "tessel/review/Latin1TextEdit.h"
#include "tessel/review/ModalState.h"
#include "tessel/review/ProgramView.h"
#include "tessel/review/RestartBar.h"
#include "tessel/review/RestartTexts.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace tessel {

namespace {

// Places inside the bottom bar, from its top left; the groups are as high as the bar.
constexpr int kSearchGroupWidth = 257;
constexpr int kStartGroupLeft = 261;
constexpr int kStartGroupWidth = 201;
constexpr int kGroupButtonTop = 22;
constexpr int kCloseWidth = 80;
constexpr int kCloseHeight = 28;
constexpr int kLabelHeight = 17;
constexpr int kBlockNumberWidth = 64;
constexpr int kBlockWordWidth = 44;
constexpr int kPrefixButtonWidth = 110;

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ReviewWindow::ReviewWindow(const QString& fileName, int startBlock, QByteArray& downloadPrefix,
                           bool& restartChanged, bool languageLoaded, QWidget* parent)
    : QDialog(parent),
      fileName(fileName),
      blockNumber(startBlock),
      downloadPrefix(downloadPrefix),
      restartChanged(restartChanged),
      languageLoaded(languageLoaded)
{
    setObjectName(QStringLiteral("ReviewWindow"));
    setWindowTitle(QStringLiteral("Review: "));
    setSizeGripEnabled(true);
    CreateControls();
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kMinimumWidth, kMinimumHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void ReviewWindow::CreateControls()
{
    txtReview = new ProgramView(this);
    txtReview->setObjectName(QStringLiteral("txtReview"));
    connect(txtReview, &ProgramView::SelectionChanged, this, &ReviewWindow::txtReviewSelectionChange);

    lblBlockWord = MakeLabel(this, "lblBlockWord", QStringLiteral("Block:"));
    lblBlockWord->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblBlockNumber = MakeLabel(this, "lblBlockNumber", QStringLiteral("1"));
    lblBlockNumber->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblBlockNumber->setIndent(4);

    GroupBox1 = new QGroupBox(QStringLiteral("Search for..."), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    txtSearchArg = new QLineEdit(GroupBox1);
    txtSearchArg->setObjectName(QStringLiteral("txtSearchArg"));
    txtSearchArg->setGeometry(8, kGroupButtonTop, 161, kButtonHeight);
    txtSearchArg->installEventFilter(this);
    cmdSearch = MakeButton(GroupBox1, "cmdSearch", QStringLiteral("Search"), {175, kGroupButtonTop, 75, kButtonHeight});
    connect(cmdSearch, &QPushButton::clicked, this, &ReviewWindow::cmdSearchClick);

    GroupBox2 = new QGroupBox(QStringLiteral("Alternate Start (Current = None)"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    cmdSetBlock = MakeButton(GroupBox2, "cmdSetBlock", QStringLiteral("Set Block"), {8, kGroupButtonTop, 90, kButtonHeight});
    cmdAddPrefix = MakeButton(GroupBox2, "cmdAddPrefix", QStringLiteral("Add Prefix"), {103, kGroupButtonTop, 90, kButtonHeight});
    connect(cmdSetBlock, &QPushButton::clicked, this, &ReviewWindow::cmdSetBlockClick);
    connect(cmdAddPrefix, &QPushButton::clicked, this, &ReviewWindow::cmdAddPrefixClick);

    txtPrefix = new Latin1TextEdit(this);
    txtPrefix->setObjectName(QStringLiteral("txtPrefix"));
    txtPrefix->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtPrefix->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPrefix->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPrefix->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    cmdAccept = MakeButton(this, "cmdAccept", QStringLiteral("Accept Prefix"), {});
    cmdRemove = MakeButton(this, "cmdRemove", QStringLiteral("Remove Prefix"), {});
    connect(cmdAccept, &QPushButton::clicked, this, &ReviewWindow::cmdAcceptClick);
    connect(cmdRemove, &QPushButton::clicked, this, &ReviewWindow::cmdRemoveClick);
    txtPrefix->hide();
    cmdAccept->hide();
    cmdRemove->hide();

    // Close answers Enter (as the default button) and Esc (as the dialog's own reject);
    // in the search box Enter searches.
    cmdClose = MakeButton(this, "cmdClose", QStringLiteral("Close"), {});
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, &ReviewWindow::cmdCloseClick);

    setTabOrder(txtReview, txtSearchArg);
    CreateCheckBar();
    CreateRestartControls();
}

bool ReviewWindow::LoadProgram()
{
    const bool loaded = txtReview->Program().Load(fileName);
    loadFailure = txtReview->Program().Failure();
    txtReview->ProgramChanged();
    return loaded;
}

void ReviewWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!shown) {
        shown = true;
        FormShow();
    }
}

void ReviewWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void ReviewWindow::ApplyLanguageCaptions()
{
    ReplaceCaption(this, msg::ReviewCaption.number);
    ReplaceCaption(cmdSearch, msg::Search.number);
    ReplaceCaption(cmdAccept, msg::AcceptPrefix.number);
    ReplaceCaption(cmdClose, msg::Close.number);
    ReplaceCaption(cmdRemove, msg::RemovePrefix.number);
    ReplaceCaption(cmdSetBlock, msg::SetBlock.number);
    ReplaceCaption(cmdAddPrefix, msg::AddPrefix.number);
    ReplaceCaption(GroupBox1, msg::SearchFor.number);
    ReplaceCaption(lblBlockWord, msg::BlockLabel.number);
}

void ReviewWindow::FormShow()
{
    if (languageLoaded)
        ApplyLanguageCaptions();
    alternateStartText = Text(msg::AlternateStartBlock);
    noneText = Text(msg::NoAlternateStartBlock);
    setWindowTitle(windowTitle() + fileName);
    lblBlockNumber->setText(QStringLiteral("1"));

    if (!downloadPrefix.isEmpty()) {
        txtPrefix->setPlainText(PrefixToEditorText(downloadPrefix));
        ShowPrefixEditor(true);
    }
    FormResize();

    // A start block beyond the program's end cannot be marked; it still stands as it was set.
    if (BlockOnProgram()) {
        txtReview->SelectLine(blockNumber - 1);
        txtReview->SetBoldLine(blockNumber - 1);
        txtReview->ScrollLineToTop(blockNumber - 1);
    }
    ShowStartBlockCaption();
}

void ReviewWindow::FormResize()
{
    const int width = this->width();
    const int height = this->height();
    const int barTop = height - kBottomBarHeight;
    GroupBox1->setGeometry(0, barTop, kSearchGroupWidth, kBottomBarHeight);
    GroupBox2->setGeometry(kStartGroupLeft, barTop, kStartGroupWidth, kBottomBarHeight);
    cmdClose->setGeometry(width - kCloseWidth, height - kCloseHeight, kCloseWidth, kCloseHeight);
    lblBlockNumber->setGeometry(width - kBlockNumberWidth, barTop, kBlockNumberWidth, kLabelHeight);
    lblBlockWord->setGeometry(width - kBlockNumberWidth - kBlockWordWidth, barTop, kBlockWordWidth, kLabelHeight);

    int reviewTop = 0;
    if (txtPrefix->isVisibleTo(this)) {
        const int prefixHeight = height / 3;
        txtPrefix->setGeometry(0, 0, width - PlaceCarryOver(prefixHeight), prefixHeight);
        cmdAccept->setGeometry(0, prefixHeight, kPrefixButtonWidth, kButtonHeight);
        cmdRemove->setGeometry(kPrefixButtonWidth + 4, prefixHeight, kPrefixButtonWidth, kButtonHeight);
        reviewTop = prefixHeight + kButtonHeight;
    }
    const int reviewBottom = barTop - LayOutCheckBar(barTop);
    txtReview->setGeometry(0, reviewTop, width, std::max(0, reviewBottom - reviewTop));
    PlaceRestartControls();
    txtReview->viewport()->update();
}

void ReviewWindow::txtReviewSelectionChange()
{
    lblBlockNumber->setText(QString::number(txtReview->SelectionStartLine() + 1));
}

bool ReviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtSearchArg && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search(false);
            return true;
        }
    }
    if (RestartKeyPress(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void ReviewWindow::cmdSearchClick()
{
    Search(true);
}

void ReviewWindow::Search(bool viewTakesKeyboard)
{
    const QString wanted = txtSearchArg->text();
    if (wanted.isEmpty())
        return;
    if (viewTakesKeyboard)
        txtReview->setFocus();
    // The program is Latin-1: a character beyond it stands nowhere in the program.
    if (Latin1TextEdit::Latin1Only(wanted) != wanted)
        return;
    // Forward from the character after the selection start, any letter case, no wrap-around.
    const QByteArray bytes = wanted.toLatin1();
    const qint64 match = txtReview->Program().Find(bytes, txtReview->SelectionStart() + 1);
    if (match < 0)
        return;
    txtReview->SetSelection(match, match + bytes.size());
    txtReview->EnsureCaretVisible();
}

void ReviewWindow::cmdSetBlockClick()
{
    restartChanged = true;
    txtReview->SetBoldLine(-1);
    // The caret's line is the line the block number shows: where the selection starts.
    const qint64 line = txtReview->SelectionStartLine();
    if (line != 0) {
        blockNumber = static_cast<int>(line + 1);
        txtReview->SelectLine(line);
        txtReview->SetBoldLine(line);
        txtReview->setFocus();
    } else {
        blockNumber = 0;   // a restart at the first block is no restart
    }
    ShowStartBlockCaption();
}

void ReviewWindow::cmdAddPrefixClick()
{
    ShowPrefixEditor(true);
    FormResize();
    txtReview->SetSelection(0, 0);
    txtReview->ScrollLineToTop(BlockOnProgram() ? blockNumber - 1 : 0);
    txtPrefix->setFocus();
}

void ReviewWindow::cmdAcceptClick()
{
    downloadPrefix = PrefixFromEditorText(txtPrefix->toPlainText());
    restartChanged = true;
}

void ReviewWindow::cmdRemoveClick()
{
    txtPrefix->clear();
    downloadPrefix.clear();
    restartChanged = true;
    ShowPrefixEditor(false);
    FormResize();
}

void ReviewWindow::cmdCloseClick()
{
    close();
}

void ReviewWindow::ShowPrefixEditor(bool visible)
{
    txtPrefix->setVisible(visible);
    cmdAccept->setVisible(visible);
    cmdRemove->setVisible(visible);
    if (!visible)
        ShowCarryOver({});
}

void ReviewWindow::ShowStartBlockCaption()
{
    GroupBox2->setTitle(alternateStartText + (blockNumber != 0 ? QString::number(blockNumber) : noneText));
}

bool ReviewWindow::BlockOnProgram() const
{
    return blockNumber != 0 && blockNumber <= txtReview->Program().LineCount();
}

} // namespace tessel
