#include "tessel/platform/lamps/StatusLamp.h"

#include <QPainter>

namespace tessel {

StatusLamp::StatusLamp(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(9, 9);
}

void StatusLamp::SetState(LampState state)
{
    if (state == state_)
        return;
    state_ = state;
    update();
}

void StatusLamp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height()) - 2;
    const QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(Qt::black, 1));
    switch (state_) {
    case LampState::Dark: painter.setBrush(NotLitColor); break;
    case LampState::Lit: painter.setBrush(LitColor); break;
    case LampState::Unknown: painter.setBrush(UnknownColor); break;
    }
    painter.drawEllipse(lamp);
}

} // namespace tessel
