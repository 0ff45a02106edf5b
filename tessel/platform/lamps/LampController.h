#pragma once
// Drives the line lamps from a port: DSR shows the line state (grey where the device cannot
// tell it), RX and TX light up while characters pass and fall back shortly after, as the lamps
// on a modem do, and go dark when monitoring ends.

#include "tessel/platform/lamps/StatusLamp.h"
#include "tessel/platform/serial/ComPort.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tessel {

class LampController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 50;       // how often the port is looked at
    static constexpr int kLampHoldMs = 150;  // how long RX/TX stay lit after activity

    explicit LampController(ComPort* port, QObject* parent = nullptr);

    QPointer<StatusLamp> DSRLight;
    QPointer<StatusLamp> RXDLight;
    QPointer<StatusLamp> TXDLight;

    // Off: the lamps still show what passed since they were last looked at, then RX and TX go
    // dark once their hold has run out; a transfer shorter than a look still shows.
    void SetMonitoring(bool on);
    bool Monitoring() const { return monitoring_; }
    // Monitoring off and every lamp dark at once (Reset, the terminal's Close Port).
    void AllDark();

    // One look at the port at a time on a millisecond clock (the timer passes its own;
    // tests pass theirs).
    void PollAt(qint64 nowMs);

private:
    void UpdateActivity(QPointer<StatusLamp>& light, uint64_t count, uint64_t& lastCount,
                        qint64& lastActive, qint64 nowMs);

    ComPort* port_;
    bool monitoring_ = false;
    QTimer timer_;
    QElapsedTimer clock_;
    uint64_t lastRx_ = 0;
    uint64_t lastTx_ = 0;
    qint64 rxActiveAt_ = -1;
    qint64 txActiveAt_ = -1;
};

} // namespace tessel
