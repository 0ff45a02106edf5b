#include "tessel/app/AboutPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tessel {

void TapePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();

    QLinearGradient ground(area.topLeft(), area.bottomLeft());
    ground.setColorAt(0.0, QColor(18, 38, 74));
    ground.setColorAt(1.0, QColor(6, 12, 28));
    painter.fillRect(area, ground);

    // A strip of eight-track tape running slightly uphill, with its sprocket holes.
    const qreal tapeHeight = 46;
    const qreal tapeTop = area.height() * 0.55;
    painter.save();
    painter.translate(0, tapeTop);
    painter.rotate(-4);
    const QRectF tape(-20, 0, area.width() + 60, tapeHeight);
    painter.setPen(QPen(QColor(170, 150, 100), 1));
    painter.setBrush(QColor(236, 222, 180));
    painter.drawRect(tape);

    const qreal pitch = 10;
    const qreal holeSize = 5.5;
    const qreal sprocketSize = 2.5;
    const qreal sprocketRow = 3; // between the third and fourth track
    painter.setPen(Qt::NoPen);
    int column = 0;
    for (qreal x = tape.left() + 6; x < tape.right(); x += pitch, ++column) {
        painter.setBrush(QColor(30, 30, 30));
        // A fixed pattern of punched codes; each column punches a few of the eight tracks.
        const unsigned code = (column * 37u + 11u) ^ (column * 5u);
        for (int track = 0; track < 8; ++track) {
            const qreal y = 4 + track * 5.2 + (track >= sprocketRow ? 2.5 : 0);
            if (code & (1u << track))
                painter.drawEllipse(QPointF(x, y + holeSize / 2), holeSize / 2, holeSize / 2);
        }
        painter.setBrush(QColor(90, 90, 90));
        painter.drawEllipse(QPointF(x, 4 + sprocketRow * 5.2 + 0.5), sprocketSize / 2, sprocketSize / 2);
    }
    painter.restore();

    // A faint grid like a drawing sheet behind the text.
    painter.setPen(QPen(QColor(255, 255, 255, 18), 1));
    for (int x = 0; x < width(); x += 16)
        painter.drawLine(x, 0, x, static_cast<int>(tapeTop) - 12);
    for (int y = 0; y < tapeTop - 12; y += 16)
        painter.drawLine(0, y, width(), y);
}

void SpindlePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QPointF centre = area.center();
    const qreal radius = std::min(area.width(), area.height()) / 2;

    // A chuck seen from the front: body, three jaws and the bore.
    painter.setPen(QPen(QColor(200, 210, 225), 1.5));
    painter.setBrush(QColor(120, 132, 150));
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(QColor(80, 90, 108));
    for (int jaw = 0; jaw < 3; ++jaw) {
        painter.save();
        painter.translate(centre);
        painter.rotate(jaw * 120.0);
        painter.drawRect(QRectF(-radius * 0.12, -radius * 0.92, radius * 0.24, radius * 0.5));
        painter.restore();
    }
    painter.setBrush(QColor(20, 24, 32));
    painter.drawEllipse(centre, radius * 0.22, radius * 0.22);
}

} // namespace tessel
