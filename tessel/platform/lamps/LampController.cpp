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
    if (on == monitoring_)
        return;
    monitoring_ = on;
    if (on) {
        // Only activity from now on lights the lamps.
        lastRx_ = port_ ? port_->RxCount() : 0;
        lastTx_ = port_ ? port_->TxCount() : 0;
        rxActiveAt_ = txActiveAt_ = -1;
        timer_.start();
    }
    // Off, the timer goes on until RX and TX have gone dark (PollAt): left lit, they would
    // say for good that characters still pass, and what passed since the last look shows.
    PollAt(clock_.elapsed());
}

void LampController::AllDark()
{
    monitoring_ = false;
    timer_.stop();
    for (StatusLamp* light : {DSRLight.data(), RXDLight.data(), TXDLight.data()}) {
        if (light)
            light->SetLit(false);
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
    // A pseudo-terminal or a port without modem lines cannot tell DSR: grey, not green.
    if (DSRLight) {
        DSRLight->SetState(!open                        ? LampState::Dark
                           : !port_->ModemLinesKnown() ? LampState::Unknown
                           : port_->DSR()              ? LampState::Lit
                                                       : LampState::Dark);
    }
    UpdateActivity(RXDLight, open ? port_->RxCount() : lastRx_, lastRx_, rxActiveAt_, nowMs);
    UpdateActivity(TXDLight, open ? port_->TxCount() : lastTx_, lastTx_, txActiveAt_, nowMs);
    const bool stillLit = (RXDLight && RXDLight->Lit()) || (TXDLight && TXDLight->Lit());
    if (!monitoring_ && !stillLit)
        timer_.stop();
}

} // namespace tessel
