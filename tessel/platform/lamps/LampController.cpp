#include "tessel/platform/lamps/LampController.h"

namespace tessel {

LampController::LampController(ComPort* port, QObject* parent) : QObject(parent), port_(port)
{
    timer_.setInterval(kPollMs);
    clock_.start();
    connect(&timer_, &QTimer::timeout, this, [this] { PollAt(clock_.elapsed()); });
}

void LampController::SetMonitoring(bool on)
{
    if (on == Monitoring())
        return;
    if (on) {
        // Only activity from now on lights the lamps.
        lastRx_ = port_ ? port_->RxCount() : 0;
        lastTx_ = port_ ? port_->TxCount() : 0;
        rxActiveAt_ = txActiveAt_ = -1;
        timer_.start();
        PollAt(clock_.elapsed());
    } else {
        timer_.stop();
    }
}

void LampController::UpdateActivity(QPointer<StatusLamp>& light, uint64_t count, uint64_t& lastCount,
                                      qint64& lastActive, qint64 nowMs)
{
    if (count != lastCount) {
        lastCount = count;   // counts restart at zero when the port reopens
        lastActive = nowMs;
    }
    const bool lit = lastActive >= 0 && nowMs - lastActive < kLampHoldMs;
    if (light)
        light->SetLit(lit);
}

void LampController::PollAt(qint64 nowMs)
{
    const bool open = port_ && port_->Open();
    if (DSRLight)
        DSRLight->SetLit(open && port_->DSR());
    UpdateActivity(RXDLight, open ? port_->RxCount() : lastRx_, lastRx_, rxActiveAt_, nowMs);
    UpdateActivity(TXDLight, open ? port_->TxCount() : lastTx_, lastTx_, txActiveAt_, nowMs);
}

} // namespace tessel
