#include "tessel/review/Latin1TextEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace tessel {

namespace {

constexpr char16_t kLastLatin1 = 0xFF;

bool AllLatin1(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > kLastLatin1)
            return false;
    }
    return true;
}

} // namespace

QString Latin1TextEdit::Latin1Only(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() <= kLastLatin1)
            kept += c;
    }
    return kept;
}

void Latin1TextEdit::keyPressEvent(QKeyEvent* event)
{
    if (!AllLatin1(event->text())) {
        event->accept();   // swallowed: the prefix is bytes
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Latin1TextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (AllLatin1(event->commitString())) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent kept(event->preeditString(), event->attributes());
    kept.setCommitString(Latin1Only(event->commitString()), event->replacementStart(),
                         event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&kept);
}

void Latin1TextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        insertPlainText(Latin1Only(source->text()));
}

} // namespace tessel
