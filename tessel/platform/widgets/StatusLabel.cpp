#include "tessel/platform/widgets/StatusLabel.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace tessel {

namespace {

constexpr qreal kPointStep = 0.5;

QString RightTrimmed(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Splits `text` into lines no wider than `width` when drawn in `metrics`' font: at blanks
// (which stay at the end of their line, taking no room there), and inside a word only where
// the word alone is wider than the line. The lines joined give the text back.
QStringList WrapLines(const QString& text, const QFontMetrics& metrics, int width)
{
    // Words, each with the blanks that follow it.
    QStringList words;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        while (end < text.size() && text.at(end).isSpace())
            ++end;
        words << text.mid(i, end - i);
        i = end;
    }
    QStringList lines;
    QString line;
    for (QString word : words) {
        if (metrics.horizontalAdvance(RightTrimmed(line + word)) <= width) {
            line += word;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        line.clear();
        while (metrics.horizontalAdvance(RightTrimmed(word)) > width) {
            qsizetype fits = 1;
            while (fits < word.size() && metrics.horizontalAdvance(word.left(fits + 1)) <= width)
                ++fits;
            lines << word.left(fits);
            word.remove(0, fits);
        }
        line = word;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

// Wraps `text` to the box's width in `font`: the lines, and whether they fit its height too.
FittedText Wrap(const QString& text, const QFont& font, const QSize& box)
{
    FittedText fitted;
    fitted.font = font;
    const QFontMetrics metrics(font);
    fitted.lines = WrapLines(text, metrics, box.width());
    bool widthFits = true;
    for (const QString& line : fitted.lines)
        widthFits = widthFits && metrics.horizontalAdvance(RightTrimmed(line)) <= box.width();
    fitted.whole = widthFits && fitted.lines.size() * metrics.lineSpacing() <= box.height();
    return fitted;
}

} // namespace

FittedText FitText(const QString& text, const QFont& base, const QSize& box, qreal smallestPointSize)
{
    QFont font = base;
    FittedText fitted = Wrap(text, font, box);
    qreal size = base.pointSizeF();
    while (!fitted.whole && size - kPointStep >= smallestPointSize - 1e-9) {
        size -= kPointStep;
        font.setPointSizeF(size);
        fitted = Wrap(text, font, box);
    }
    return fitted;
}

StatusLabel::StatusLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

FittedText StatusLabel::Fitted() const
{
    return FitText(text(), font(), contentsRect().size(), kSmallestPointSize);
}

void StatusLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const FittedText fitted = Fitted();
    QPainter painter(this);
    painter.setFont(fitted.font);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QFontMetrics metrics(fitted.font);
    const QRect box = contentsRect();
    int top = box.top();
    for (const QString& line : fitted.lines) {
        if (top + metrics.height() > box.bottom() + 1 && line != fitted.lines.constFirst())
            break;  // only at the smallest type, and only for a text no box could hold
        painter.drawText(QRect(box.left(), top, box.width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        top += metrics.lineSpacing();
    }
}

} // namespace tessel
