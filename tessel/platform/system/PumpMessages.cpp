#include "tessel/platform/system/PumpMessages.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace tessel {

void PumpMessages(int maxWaitMs)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) {
        QThread::msleep(static_cast<unsigned long>(maxWaitMs));
        return;
    }
    // The timer bounds the wait: WaitForMoreEvents returns on the first event, the timer's
    // included. Posted events (queued signals) are delivered in the same pass.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxWaitMs);
    QCoreApplication::sendPostedEvents();
    dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace tessel
