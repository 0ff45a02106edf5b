#pragma once
// Reading the file the CNC editor has open from its window title.

#include <QString>
#include <QStringView>
#include <optional>

namespace tessellink {

// Matches `title` the way formatted input reads "<fixedText>%[^]]]": every character of
// `fixedText` must appear as it is, except that a blank in it matches any run of blanks in
// the title, none included; then the path is everything up to the first `]` (or the end of
// the title) and must not be empty. Nothing when the title does not match.
std::optional<QString> ScanBracketedPath(QStringView title, QStringView fixedText);

// The editor's file named in `title`, or empty. The editor's own title format is tried first;
// the demo edition's only when that one does not match at all. A path that names no existing
// file gives empty: the title of the editor with a new, unsaved file holds no usable name.
QString EditorFileFromTitle(const QString& title);

// The same with the two title texts given: `second` is tried only when `first` does not match.
QString EditorFileFromTitle(const QString& title, QStringView first, QStringView second);

} // namespace tessellink
