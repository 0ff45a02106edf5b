#pragma once
// A label that shows its whole text inside its fixed box: the text wraps onto the lines the
// box has room for (at word boundaries, inside a word only where a word is wider than the
// box, as a long path is), and where that is not enough the type gets smaller, step by step,
// down to a smallest readable size. The status line is one: its texts say what to do next
// ("Press Stop to save file") and must never be cut off.

#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tessel {

// How a text fits a box: the type it is shown in and its lines, top to bottom.
struct FittedText {
    QFont font;
    QStringList lines;   // the text, split where it wraps; together they are the whole text
    bool whole = false;  // every line fits the box's width and all lines its height
};

// The largest type from `base` down to `smallestPointSize` (in half-point steps) in which
// `text` fits `box` when wrapped; at the smallest size the lines that fit, with whole false.
FittedText FitText(const QString& text, const QFont& base, const QSize& box, qreal smallestPointSize);

class StatusLabel : public QLabel {
    Q_OBJECT
public:
    // Smallest type a long text is shown in, in points.
    static constexpr qreal kSmallestPointSize = 6.5;

    explicit StatusLabel(QWidget* parent = nullptr);

    // How the current text is shown in the label's box and font.
    FittedText Fitted() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessel
