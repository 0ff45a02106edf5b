#include "tessel/platform/lamps/TApdStatusLight.h"

#include <QPainter>

namespace tessel {

TApdStatusLight::TApdStatusLight(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(9, 9);
}

void TApdStatusLight::SetLit(bool lit)
{
    if (lit == lit_)
        return;
    lit_ = lit;
    update();
}

void TApdStatusLight::paintEvent(QPaintEvent*)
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
