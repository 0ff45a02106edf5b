#include "tessel/transfer/WaitPump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace tessel {

void PumpEvents(std::chrono::microseconds maxWait)
{
    if (maxWait < std::chrono::milliseconds(1)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (maxWait.count() <= 0)
            return;
        QThread::usleep(static_cast<unsigned long>(maxWait.count()));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // A single-shot timer bounds the sleep; any other event ends it earlier. Events already
    // waiting are handled at once and end it too: an event the wait loop asked for (the port's
    // empty output buffer, say) is never taken by a first look and then slept past.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(maxWait).count()));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace tessel
