#include "PortFeed.h"

#include "tessel/platform/serial/ComPort.h"

#include <QThread>
#include <algorithm>

namespace tessel::bench {

void FeedPort(ComPort& port, const QByteArray& data, int block)
{
    qsizetype done = 0;
    while (done < data.size()) {
        while (done < data.size() && port.OutBuffFree() >= block) {
            const int n = int(std::min<qsizetype>(block, data.size() - done));
            port.PutBlock(data.constData() + done, n);
            done += n;
        }
        QThread::msleep(5);
    }
}

} // namespace tessel::bench
