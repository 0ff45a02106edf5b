#include "tessel/terminal/TerminalLog.h"

#include "tessel/lang/MessageCatalogue.h"
#include "tessel/platform/system/TempFolder.h"

namespace tessel {

namespace {

const QByteArray kLineEnd("\r\n");
const QByteArray kRule("-----");

QByteArray Bytes(const QString& text) { return text.toUtf8(); }

} // namespace

QString LogTimeStamp(const QDateTime& when, const QLocale& locale)
{
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::LongFormat);
}

QByteArray OpeningEntry(const QString& stamp, const LoggedLineSettings& line)
{
    const QString sep = QStringLiteral(": ");
    const QString blank = QStringLiteral(" ");
    QByteArray entry = kLineEnd + kRule + Bytes(stamp + Text(msg::PortOpenedLog)) + kRule + kLineEnd;
    entry += Bytes(Text(msg::LogPort) + sep + QString::number(line.port) + blank +
                   Text(msg::LogSpeed) + sep + QString::number(line.speed) + blank +
                   Text(msg::LogDataBits) + sep + QString::number(line.dataBits) + blank +
                   Text(msg::StopBitsGroup) + sep + QString::number(line.stopBits));
    entry += kLineEnd;
    entry += Bytes(Text(msg::LogParity) + sep + line.parity + blank + Text(msg::HandshakingGroup) + sep +
                   line.handshaking);
    entry += kLineEnd;
    return entry;
}

QByteArray ClosingEntry(const QString& stamp)
{
    return kLineEnd + kRule + Bytes(stamp + Text(msg::PortClosedLog)) + kRule;
}

QByteArray MarkerEntry(const QString& marker)
{
    return kLineEnd + Bytes(marker);
}

QByteArray LogText(const QString& shown)
{
    return Bytes(shown);
}

TerminalLog::~TerminalLog()
{
    Close();
}

bool TerminalLog::Create()
{
    const QString path = TempFileName(QStringLiteral("log"), 0);
    if (path.isEmpty())
        return false;
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        QFile::remove(path);
        return false;
    }
    path_ = path;
    failure_.clear();
    return true;
}

void TerminalLog::Write(const QByteArray& bytes)
{
    if (!file_.isOpen() || bytes.isEmpty())
        return;
    if (file_.write(bytes) != bytes.size() && failure_.isEmpty())
        failure_ = file_.errorString();
}

void TerminalLog::Close()
{
    if (file_.isOpen() && !file_.flush() && failure_.isEmpty())
        failure_ = file_.errorString();
    file_.close();
}

void TerminalLog::Remove()
{
    Close();
    if (!path_.isEmpty())
        QFile::remove(path_);
    path_.clear();
}

} // namespace tessel
