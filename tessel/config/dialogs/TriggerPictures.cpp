#include "tessel/config/dialogs/TriggerPictures.h"

#include <QPainter>
#include <QPolygon>

namespace tessel {

namespace {

void DrawComputer(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(1, 3, 11, 9);                 // monitor
    p.setBrush(QColor(40, 90, 160));
    p.drawRect(3, 5, 7, 5);                  // screen
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(0, 15, 13, 4);                // keyboard
}

void DrawMachineTool(QPainter& p)
{
    p.setPen(Qt::black);
    p.setBrush(QColor(200, 200, 120));
    p.drawRect(28, 2, 10, 4);                // head
    p.drawLine(33, 6, 33, 12);               // spindle
    p.drawRect(26, 13, 13, 4);               // table
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(28, 18, 9, 4);                // base
}

void DrawArrow(QPainter& p, bool toMachine)
{
    const int y = 11;
    const int from = toMachine ? 15 : 25;
    const int to = toMachine ? 25 : 15;
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(from, y, to, y);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    const int dir = toMachine ? 1 : -1;
    p.drawPolygon(QPolygon({QPoint(to + dir * 2, y), QPoint(to - dir * 2, y - 3), QPoint(to - dir * 2, y + 3)}));
}

} // namespace

QPixmap DrawTriggerPicture(TriggerArrow arrow)
{
    QPixmap picture(kTriggerPictureWidth, kTriggerPictureHeight);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    DrawComputer(p);
    DrawMachineTool(p);
    if (arrow != TriggerArrow::None)
        DrawArrow(p, arrow == TriggerArrow::ToMachine);
    return picture;
}

} // namespace tessel
