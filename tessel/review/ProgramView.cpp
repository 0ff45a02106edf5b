#include "tessel/review/ProgramView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace tessel {

namespace {

constexpr int kMargin = 2;

// Control bytes have no glyph of their own; they take a blank cell so the columns stay true.
QString CellText(const char* data, qint64 size)
{
    QString text = QString::fromLatin1(data, size);
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            c = QLatin1Char(' ');
    }
    return text;
}

int ClampToInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

ProgramView::ProgramView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QFontMetrics metrics(font());
    lineHeight = std::max(1, metrics.height());
    charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
}

void ProgramView::ProgramChanged()
{
    anchor = caret = 0;
    wantedColumn = 0;
    boldLine = -1;
    UpdateScrollRanges();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    emit SelectionChanged();
}

QByteArray ProgramView::SelectedBytes() const
{
    return program.Bytes().mid(SelectionStart(), SelectionEnd() - SelectionStart());
}

void ProgramView::SetSelection(qint64 anchorOffset, qint64 caretOffset)
{
    anchorOffset = std::clamp<qint64>(anchorOffset, 0, program.Size());
    caretOffset = std::clamp<qint64>(caretOffset, 0, program.Size());
    const qint64 line = program.LineOf(caretOffset);
    wantedColumn = caretOffset - program.LineStart(line);
    if (anchorOffset == anchor && caretOffset == caret)
        return;
    anchor = anchorOffset;
    caret = caretOffset;
    viewport()->update();
    emit SelectionChanged();
}

void ProgramView::SelectLine(qint64 line)
{
    const qint64 start = program.LineStart(line);
    SetSelection(start, start + program.LineLength(line));
}

void ProgramView::SetBoldLine(qint64 line)
{
    boldLine = line;
    viewport()->update();
}

qint64 ProgramView::TopLine() const
{
    return verticalScrollBar()->value();
}

void ProgramView::ScrollLineToTop(qint64 line)
{
    verticalScrollBar()->setValue(ClampToInt(line));
}

void ProgramView::EnsureCaretVisible()
{
    const qint64 line = program.LineOf(caret);
    const qint64 rows = std::max(1, VisibleRows());
    if (line < TopLine())
        verticalScrollBar()->setValue(ClampToInt(line));
    else if (line >= TopLine() + rows)
        verticalScrollBar()->setValue(ClampToInt(line - rows + 1));
    const qint64 column = caret - program.LineStart(line);
    const qint64 columns = std::max(1, VisibleColumns());
    const qint64 left = horizontalScrollBar()->value();
    if (column < left)
        horizontalScrollBar()->setValue(ClampToInt(column));
    else if (column >= left + columns)
        horizontalScrollBar()->setValue(ClampToInt(column - columns + 1));
}

QRect ProgramView::CharacterRect(qint64 offset) const
{
    const qint64 line = program.LineOf(offset);
    const qint64 row = line - TopLine();
    const qint64 column = offset - program.LineStart(line) - horizontalScrollBar()->value();
    if (row < 0 || row > VisibleRows() || column < 0 || column > VisibleColumns())
        return {};
    return QRect(kMargin + static_cast<int>(column) * charWidth, static_cast<int>(row) * lineHeight,
                 charWidth, lineHeight);
}

int ProgramView::VisibleRows() const
{
    return viewport()->height() / lineHeight;
}

int ProgramView::VisibleColumns() const
{
    return std::max(0, viewport()->width() - kMargin) / charWidth;
}

void ProgramView::UpdateScrollRanges()
{
    // Scrolled by lines and by columns: the last line may come up to the top of the view.
    verticalScrollBar()->setRange(0, ClampToInt(program.LineCount() - std::max(1, VisibleRows())));
    verticalScrollBar()->setPageStep(std::max(1, VisibleRows()));
    horizontalScrollBar()->setRange(0, ClampToInt(program.LongestLine() + 1 - VisibleColumns()));
    horizontalScrollBar()->setPageStep(std::max(1, VisibleColumns()));
}

void ProgramView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRanges();
}

void ProgramView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette& colours = palette();
    QFont bold = font();
    bold.setBold(true);
    const qint64 top = TopLine();
    const qint64 left = horizontalScrollBar()->value();
    const int columns = VisibleColumns() + 2;
    const int ascent = QFontMetrics(font()).ascent();
    const char* const bytes = program.Bytes().constData();
    const qint64 selStart = SelectionStart();
    const qint64 selEnd = SelectionEnd();

    for (int row = 0; row <= VisibleRows(); ++row) {
        const qint64 line = top + row;
        if (line >= program.LineCount())
            break;
        const qint64 start = program.LineStart(line);
        const qint64 length = program.LineLength(line);
        const int y = row * lineHeight;
        const qint64 shown = std::clamp<qint64>(length - left, 0, columns);
        const QString text = CellText(bytes + start + std::min(left, length), shown);
        painter.setFont(line == boldLine ? bold : font());

        // The selected part of this line, in columns from the view's left edge.
        const qint64 from = std::max(selStart, start) - start - left;
        const qint64 to = std::min(selEnd, start + length) - start - left;
        const bool selected = selEnd > selStart && selStart <= start + length && selEnd >= start && to > from;
        painter.setPen(colours.color(QPalette::Text));
        DrawCells(painter, y + ascent, text);
        if (selected) {
            const QRect band(kMargin + ClampToInt(std::max<qint64>(from, 0)) * charWidth, y,
                             ClampToInt(std::min<qint64>(to, columns) - std::max<qint64>(from, 0)) * charWidth, lineHeight);
            painter.fillRect(band, colours.color(QPalette::Highlight));
            painter.save();
            painter.setClipRect(band);
            painter.setPen(colours.color(QPalette::HighlightedText));
            DrawCells(painter, y + ascent, text);
            painter.restore();
        }
        if (hasFocus() && program.LineOf(caret) == line) {
            const qint64 column = caret - start - left;
            if (column >= 0 && column <= columns) {
                painter.setPen(colours.color(QPalette::Text));
                const int x = kMargin + static_cast<int>(column) * charWidth;
                painter.drawLine(x, y, x, y + lineHeight - 1);
            }
        }
    }
}

void ProgramView::DrawCells(QPainter& painter, int baseline, const QString& text) const
{
    // Each character in its own cell: a font whose advance is not a whole number of pixels
    // (or whose bold is wider) would otherwise run past the cells the selection and the
    // caret are drawn in, and the last characters of a selected line fall outside it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char(' '))
            painter.drawText(QPoint(kMargin + static_cast<int>(i) * charWidth, baseline), QString(text[i]));
    }
}

qint64 ProgramView::OffsetInLine(qint64 line, qint64 column) const
{
    line = std::clamp<qint64>(line, 0, program.LineCount() - 1);
    return program.LineStart(line) + std::clamp<qint64>(column, 0, program.LineLength(line));
}

qint64 ProgramView::OffsetAt(const QPoint& point) const
{
    const qint64 line = TopLine() + std::max(0, point.y()) / lineHeight;
    const qint64 column = horizontalScrollBar()->value() + (std::max(0, point.x() - kMargin) + charWidth / 2) / charWidth;
    return OffsetInLine(line, column);
}

void ProgramView::MoveCaret(qint64 offset, bool extend, bool keepColumn)
{
    const qint64 column = wantedColumn;
    SetSelection(extend ? anchor : offset, offset);
    if (keepColumn)
        wantedColumn = column;
    EnsureCaretVisible();
}

void ProgramView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        if (HasSelection())
            QApplication::clipboard()->setText(QString::fromLatin1(SelectedBytes()));
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SetSelection(0, program.Size());
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool whole = event->modifiers() & Qt::ControlModifier;
    const qint64 line = program.LineOf(caret);
    const qint64 lineStart = program.LineStart(line);
    const qint64 lineEnd = lineStart + program.LineLength(line);
    switch (event->key()) {
    case Qt::Key_Left:
        if (caret > lineStart)
            MoveCaret(caret - 1, extend);
        else if (line > 0)
            MoveCaret(OffsetInLine(line - 1, program.LineLength(line - 1)), extend);
        return;
    case Qt::Key_Right:
        if (caret < lineEnd)
            MoveCaret(caret + 1, extend);
        else if (line + 1 < program.LineCount())
            MoveCaret(program.LineStart(line + 1), extend);
        return;
    case Qt::Key_Up:
        MoveCaret(OffsetInLine(line - 1, wantedColumn), extend, true);
        return;
    case Qt::Key_Down:
        MoveCaret(OffsetInLine(line + 1, wantedColumn), extend, true);
        return;
    case Qt::Key_PageUp:
        MoveCaret(OffsetInLine(line - std::max(1, VisibleRows()), wantedColumn), extend, true);
        return;
    case Qt::Key_PageDown:
        MoveCaret(OffsetInLine(line + std::max(1, VisibleRows()), wantedColumn), extend, true);
        return;
    case Qt::Key_Home:
        MoveCaret(whole ? 0 : lineStart, extend);
        return;
    case Qt::Key_End:
        MoveCaret(whole ? program.Size() : lineEnd, extend);
        return;
    default:
        event->ignore();   // Enter, Esc and the rest belong to the window
        return;
    }
}

void ProgramView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    MoveCaret(OffsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void ProgramView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveCaret(OffsetAt(event->position().toPoint()), true);
}

void ProgramView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void ProgramView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace tessel
