#include "tessel/terminal/TerminalView.h"

#include "tessel/terminal/ViewRows.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace tessel {

namespace {

// userState of a row that carries on the paragraph of the row before it.
constexpr int kContinuationRow = 1;

bool IsControlShiftKey(const QKeyEvent& key, Qt::Key letter)
{
    constexpr Qt::KeyboardModifiers kWatched = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    return key.key() == letter && (key.modifiers() & kWatched) == (Qt::ControlModifier | Qt::ShiftModifier);
}

const QKeySequence kCopyKeys(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_C);
const QKeySequence kPasteKeys(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_V);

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

bool TerminalView::IsCopyKey(const QKeyEvent& key)
{
    return IsControlShiftKey(key, Qt::Key_C);
}

bool TerminalView::IsPasteKey(const QKeyEvent& key)
{
    return IsControlShiftKey(key, Qt::Key_V);
}

void TerminalView::CopySelection()
{
    if (textCursor().hasSelection())
        copy();
}

void TerminalView::contextMenuEvent(QContextMenuEvent* event)
{
    // The editor's own menu would offer Copy on Ctrl+C, which sends ^C to the control.
    QMenu menu(this);
    QAction* copyItem = menu.addAction(QStringLiteral("&Copy"), this, &TerminalView::CopySelection);
    copyItem->setShortcut(kCopyKeys);
    copyItem->setEnabled(textCursor().hasSelection());
    QAction* pasteItem = menu.addAction(QStringLiteral("&Paste"), this, &TerminalView::PasteRequested);
    pasteItem->setShortcut(kPasteKeys);
    pasteItem->setEnabled(pasteEnabled_ && !QApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select &All"), this, &QPlainTextEdit::selectAll);
    for (QAction* item : menu.actions())
        item->setShortcutVisibleInContextMenu(true);
    menu.exec(event->globalPos());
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
