#include "tessel/platform/lamps/StatusLamp.h"

#include <QPainter>

namespace tessel {

StatusLamp::StatusLamp(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(9, 9);
}

void StatusLamp::SetLit(bool lit)
{
    if (lit == lit_)
        return;
    lit_ = lit;
    update();
}

void StatusLamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height()) - 2;
    const QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(lit_ ? LitColor : NotLitColor);
    painter.drawEllipse(lamp);
}

} // namespace tessel
