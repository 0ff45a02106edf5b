#include "tessellink/EditorTitle.h"

#include "tessellink/LauncherTexts.h"

#include <QFileInfo>

namespace tessellink {

namespace {

// The blanks of formatted input: space, tab, new line, vertical tab, form feed, return.
bool IsBlank(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

std::optional<QString> ScanBracketedPath(QStringView title, QStringView fixedText)
{
    qsizetype at = 0;
    for (QChar wanted : fixedText) {
        if (IsBlank(wanted)) {
            while (at < title.size() && IsBlank(title[at]))
                ++at;
            continue;
        }
        if (at >= title.size() || title[at] != wanted)
            return std::nullopt;
        ++at;
    }
    const qsizetype last = title.lastIndexOf(u']');
    const qsizetype closing = last >= at ? last : -1;
    const QStringView path = title.mid(at, closing < 0 ? -1 : closing - at);
    if (path.isEmpty())
        return std::nullopt;
    return path.toString();
}

QString EditorFileFromTitle(const QString& title)
{
    return EditorFileFromTitle(title, kEditorTitleText, kDemoEditorTitleText);
}

QString EditorFileFromTitle(const QString& title, QStringView first, QStringView second)
{
    std::optional<QString> path = ScanBracketedPath(title, first);
    if (!path)
        path = ScanBracketedPath(title, second);
    if (!path)
        return {};
    const QFileInfo file(*path);
    if (!file.isFile())
        return {};
    return file.isRelative() ? file.absoluteFilePath() : *path;
}

} // namespace tessellink
