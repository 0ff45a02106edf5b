#pragma once
// Captions and texts by message number: the language file's text when it has one for the
// number, else the built-in English. Always plain text: file names and received data can
// start with '<' and must never be read as markup.

#include "tessel/lang/MessageCatalogue.h"

#include <QString>

class QObject;

namespace tessel {

// Sets the caption or text of `control` (a label, button, check box, group box, line edit,
// menu, action or window) to MessageText(number) when HasMessage(number), else to
// `defaultText`. Other kinds of object are left alone.
void SetControlText(QObject* control, const QString& defaultText, int number);
void SetControlText(QObject* control, const Message& message);

// Replaces the caption of `control` only when the language file has `number`; otherwise the
// designed caption stays (how windows apply the language file when they are shown).
void ReplaceCaption(QObject* control, int number);

// The caption or text `control` shows now (the same kinds as above).
QString ControlText(const QObject* control);

} // namespace tessel
