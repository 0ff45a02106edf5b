#include "tests/support/LineHolder.h"

namespace tessel::test {

LineHolder::LineHolder(const QString& device, const QString& processName)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(TESSEL_LINE_HOLDER_PATH), {device, processName});
    if (!process_.waitForStarted(10000)) {
        error_ = process_.errorString();
        return;
    }
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    const QString said = QString::fromLocal8Bit(process_.readLine()).trimmed();
    if (said.startsWith(QStringLiteral("held ")))
        pid_ = said.mid(5).toLongLong();
    else
        error_ = said.isEmpty() ? QStringLiteral("line_holder said nothing") : said;
}

LineHolder::~LineHolder()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

} // namespace tessel::test
