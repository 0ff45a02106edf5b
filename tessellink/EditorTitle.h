#pragma once
// Reading the file the CNC editor has open from its window title.

#include <QString>
#include <QStringView>
#include <optional>

namespace tessellink {

// Matches `title` against "<fixedText>" followed by the path in brackets: every character
// of `fixedText` must appear as it is, except that a blank in it matches any run of blanks
// in the title, none included (formatted input's rule); then the path is everything up to
// the last `]` (or the end of the title) and must not be empty. A file name may hold a `]`
// of its own; cut at the first one it could name another program. Nothing when the title
// does not match.
std::optional<QString> ScanBracketedPath(QStringView title, QStringView fixedText);

// The editor's file named in `title`, or empty. The editor's own title format is tried first;
// the demo edition's only when that one does not match at all. A path that names no existing
// file gives empty: the title of the editor with a new, unsaved file holds no usable name.
// A relative name is made absolute against the current folder, so that the DNC program
// never reads a name such as "-d" as one of its options.
QString EditorFileFromTitle(const QString& title);

// The same with the two title texts given: `second` is tried only when `first` does not match.
QString EditorFileFromTitle(const QString& title, QStringView first, QStringView second);

} // namespace tessellink
