#pragma once
// The terminal's text view: read-only, black text, received text in bold, new text always at
// the end (a caret moved by a click never scrambles the record of the line). Text is held in
// rows of the view's width (ViewRows.h); a row that continues a paragraph is marked, so the
// shown text reads back with line breaks only where the direction markers put them.

#include <QPlainTextEdit>

class QKeyEvent;

namespace tessel {

class TerminalView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TerminalView(QWidget* parent = nullptr);

    // Appends at the end and keeps the end in sight when it was in sight.
    void AppendText(const QString& text, bool bold);
    void AppendLineBreak();
    void ClearText();

    int Columns() const { return columns_; }

    // Copy and Paste are Ctrl+Shift+C and Ctrl+Shift+V, as in terminal programs: Ctrl+C is the
    // control's own ^C while the port is open.
    static bool IsCopyKey(const QKeyEvent& key);
    static bool IsPasteKey(const QKeyEvent& key);
    // The selected text to the clipboard; nothing when nothing is selected.
    void CopySelection();
    // Whether the context menu offers Paste (the port is open).
    void SetPasteEnabled(bool enabled) { pasteEnabled_ = enabled; }

    // The text as shown, paragraphs separated by '\n' (row breaks left out).
    QString ShownText() const;
    // The same with every character that is not bold left out (line breaks kept).
    QString BoldText() const;

signals:
    // Paste was chosen from the context menu.
    void PasteRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void UpdateColumns();
    QString Collect(bool boldOnly) const;

    int columns_ = 80;
    bool pasteEnabled_ = false;
};

} // namespace tessel
