#pragma once
// A plain-text editor for byte values: it takes no character above U+00FF, whether typed,
// pasted or composed, so its text always converts to bytes one for one (Latin-1).

#include <QPlainTextEdit>

namespace tessel {

class Latin1TextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

    // The text without the characters above U+00FF.
    static QString Latin1Only(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace tessel
