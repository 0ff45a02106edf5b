#pragma once
// A read-only view of a program of any size: it draws only the lines in sight, straight from
// the program's bytes (Latin-1, one byte one character cell), so opening, scrolling and
// searching never wait for a layout of the whole text. A caret and a selection move by
// keyboard and mouse; one line can be shown in bold. Lines never wrap: a view line is a line
// of the file. Keys the view has no use for (Enter, Esc) go on to the window.

#include "tessel/review/ProgramText.h"

#include <QAbstractScrollArea>

class QPainter;

namespace tessel {

class ProgramView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ProgramView(QWidget* parent = nullptr);

    ProgramText& Program() { return program; }
    const ProgramText& Program() const { return program; }
    // After the program changed: caret to the start, nothing bold, scrolled to the top.
    void ProgramChanged();

    // Caret and selection as byte offsets into the program; the caret is one end of the
    // selection, the anchor the other.
    qint64 CaretPosition() const { return caret; }
    qint64 SelectionStart() const { return std::min(anchor, caret); }
    qint64 SelectionEnd() const { return std::max(anchor, caret); }
    bool HasSelection() const { return anchor != caret; }
    QByteArray SelectedBytes() const;
    // Line (from 0) of the selection's start.
    qint64 SelectionStartLine() const { return program.LineOf(SelectionStart()); }
    void SetSelection(qint64 anchorOffset, qint64 caretOffset);
    // The whole line, from its first character for its length.
    void SelectLine(qint64 line);

    // The line (from 0) shown in bold; -1 for none.
    void SetBoldLine(qint64 line);
    qint64 BoldLine() const { return boldLine; }

    qint64 TopLine() const;
    void ScrollLineToTop(qint64 line);
    void EnsureCaretVisible();
    // Where the character at `offset` is drawn, in the viewport; empty when out of sight.
    QRect CharacterRect(qint64 offset) const;
    // Room above the lines, inside the view's frame, for a row of controls over the program.
    void SetTopMargin(int height) { setViewportMargins(0, height, 0, 0); }

signals:
    // Every change of the caret or the selection.
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateScrollRanges();
    void DrawCells(QPainter& painter, int baseline, const QString& text) const;
    int VisibleRows() const;
    int VisibleColumns() const;
    qint64 OffsetAt(const QPoint& point) const;
    // Moves the caret (and the anchor too, unless extending the selection).
    void MoveCaret(qint64 offset, bool extend, bool keepColumn = false);
    qint64 OffsetInLine(qint64 line, qint64 column) const;

    ProgramText program;
    qint64 anchor = 0;
    qint64 caret = 0;
    qint64 wantedColumn = 0;   // Up and Down keep the column the caret came from
    qint64 boldLine = -1;
    int lineHeight = 1;
    int charWidth = 1;
};

} // namespace tessel
