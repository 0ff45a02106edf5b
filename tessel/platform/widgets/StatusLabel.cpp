#include "tessel/platform/widgets/StatusLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace tessel {

namespace {

constexpr qreal kPointStep = 0.5;

// Wraps `text` to `width` in `font`: the lines, and whether they fit `height` as well.
FittedText Wrap(const QString& text, const QFont& font, const QSize& box)
{
    FittedText fitted;
    fitted.font = font;
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool widthFits = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        const QString part = text.mid(line.textStart(), line.textLength());
        // Trailing blanks at a break take no room.
        widthFits = widthFits && metrics.horizontalAdvance(part.trimmed()) <= box.width();
        fitted.lines << part;
    }
    layout.endLayout();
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
