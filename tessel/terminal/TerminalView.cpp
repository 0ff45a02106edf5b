#include "tessel/terminal/TerminalView.h"

#include "tessel/terminal/ViewRows.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace tessel {

namespace {

// userState of a row that carries on the paragraph of the row before it.
constexpr int kContinuationRow = 1;

} // namespace

TerminalView::TerminalView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are cut by character count, so every character takes the same width.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette p = palette();
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);
    UpdateColumns();
}

void TerminalView::UpdateColumns()
{
    // Advances are fractional: rounding them would let a full row overflow the view, which
    // then wraps it a second time at a place of its own choosing.
    QFont boldFont = font();
    boldFont.setBold(true);
    const qreal charWidth = std::max({qreal(1), QFontMetricsF(font()).horizontalAdvance(QLatin1Char('W')),
                                      QFontMetricsF(boldFont).horizontalAdvance(QLatin1Char('W'))});
    const qreal width = viewport()->width() - 2 * document()->documentMargin() - cursorWidth() - 1;
    columns_ = std::max(8, int(width / charWidth));
    setMaximumBlockCount(ViewRowLimit(columns_));
}

void TerminalView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    UpdateColumns();
}

void TerminalView::AppendText(const QString& text, bool bold)
{
    if (text.isEmpty())
        return;
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCharFormat format;
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setForeground(Qt::black);

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const int used = cursor.block().length() - 1;
    const QStringList pieces = SplitIntoRows(text, used, columns_);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            cursor.insertBlock();
            cursor.block().setUserState(kContinuationRow);
        }
        cursor.insertText(pieces[i], format);
    }
    cursor.endEditBlock();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TerminalView::AppendLineBreak()
{
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.block().setUserState(0);
    if (atEnd)
        bar->setValue(bar->maximum());
}

void TerminalView::ClearText()
{
    clear();
}

QString TerminalView::Collect(bool boldOnly) const
{
    QString shown;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin() && block.userState() != kContinuationRow)
            shown.append(QLatin1Char('\n'));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!boldOnly || fragment.charFormat().fontWeight() >= QFont::Bold)
                shown.append(fragment.text());
        }
    }
    return shown;
}

QString TerminalView::ShownText() const
{
    return Collect(false);
}

QString TerminalView::BoldText() const
{
    return Collect(true);
}

} // namespace tessel
