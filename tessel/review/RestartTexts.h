#pragma once
// The texts of a restart: the main window's operation line for a restart block and prefix,
// and the prefix as the machine gets it from the lines the operator typed. Qt Core only.

#include "tessel/lang/MessageCatalogue.h"

#include <QByteArray>
#include <QString>

namespace tessel {

// The operation line after the review window: a numbered text, and the block number where
// the text needs one.
struct OperationLine {
    Message message;
    QString rest;
};

// Download, Download with prefix, Download starting at block n, or both; block 0 is none.
OperationLine RestartOperation(int startBlock, const QByteArray& downloadPrefix);

// The prefix editor's text as the download sends it ahead of the program: every line ended by
// CR LF, whatever line end the editor used. A last line left empty (the text ends with a line
// end) is no line. The editor only takes characters up to U+00FF, so Latin-1 keeps every byte.
QByteArray PrefixFromEditorText(const QString& text);

// The prefix back in the editor, line ends as LF; reading it back gives the same prefix.
QString PrefixToEditorText(const QByteArray& prefix);

} // namespace tessel
