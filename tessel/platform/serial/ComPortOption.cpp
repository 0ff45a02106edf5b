#include "tessel/platform/serial/ComPortOption.h"

#include "tessel/platform/serial/TelnetCodec.h"

namespace tessel::comport {

namespace {

uint8_t ParityFor(int parity)
{
    return parity == 1 ? ParityOdd : parity == 2 ? ParityEven : ParityNone;
}

QString ParityName(uint32_t value)
{
    switch (value) {
    case ParityNone: return QStringLiteral("none");
    case ParityOdd: return QStringLiteral("odd");
    case ParityEven: return QStringLiteral("even");
    case 4: return QStringLiteral("mark");
    case 5: return QStringLiteral("space");
    default: return QString::number(value);
    }
}

} // namespace

uint8_t FlowFor(const LineSettings& settings)
{
    if (settings.hardwareFlow)
        return FlowHardware;
    return settings.xonXoff ? FlowXonXoff : FlowNone;
}

QString FlowName(uint8_t flow)
{
    switch (flow) {
    case FlowNone: return QStringLiteral("no flow control");
    case FlowXonXoff: return QStringLiteral("Xon/Xoff flow control");
    case FlowHardware: return QStringLiteral("RTS/CTS flow control");
    default: return QStringLiteral("flow control %1").arg(flow);
    }
}

QByteArray Message(uint8_t command, const QByteArray& value)
{
    return telnet::Subnegotiation(telnet::kComPort, QByteArray(1, char(command)) + value);
}

QByteArray Message(uint8_t command, uint8_t value)
{
    return Message(command, QByteArray(1, char(value)));
}

QByteArray LineMessages(const LineSettings& settings)
{
    const uint32_t baud = uint32_t(settings.baud);
    QByteArray speed;
    for (int shift : {24, 16, 8, 0})
        speed.append(char((baud >> shift) & 0xFF));
    return Message(SetBaudRate, speed) + Message(SetDataSize, uint8_t(settings.dataBits))
        + Message(SetParity, ParityFor(settings.parity)) + Message(SetStopSize, uint8_t(settings.stopBits))
        + Message(SetControl, FlowFor(settings));
}

std::optional<Reply> ParseReply(const QByteArray& payload)
{
    if (payload.isEmpty() || uint8_t(payload[0]) < kServerOffset)
        return std::nullopt;
    Reply reply;
    reply.command = uint8_t(uint8_t(payload[0]) - kServerOffset);
    const QByteArray value = payload.mid(1);
    if (reply.command == SetBaudRate) {
        if (value.size() < 4)
            return std::nullopt;
        reply.value = uint32_t(uint8_t(value[0])) << 24 | uint32_t(uint8_t(value[1])) << 16
            | uint32_t(uint8_t(value[2])) << 8 | uint32_t(uint8_t(value[3]));
    } else if (reply.command == Signature) {
        reply.value = 0;   // a text, of no use to the line
    } else if (!value.isEmpty()) {
        reply.value = uint8_t(value[0]);
    } else if (reply.command != FlowControlSuspend && reply.command != FlowControlResume) {
        return std::nullopt;
    }
    return reply;
}

bool Confirmed::Take(const Reply& reply)
{
    switch (reply.command) {
    case SetBaudRate: baud = reply.value; return true;
    case SetDataSize: dataBits = uint8_t(reply.value); return true;
    case SetParity: parity = uint8_t(reply.value); return true;
    case SetStopSize: stopBits = uint8_t(reply.value); return true;
    case SetControl:
        // The same answer code serves DTR, RTS and break; only 1 to 3 are the flow setting.
        if (reply.value >= FlowNone && reply.value <= FlowHardware) {
            flow = uint8_t(reply.value);
            return true;
        }
        return false;
    default: return false;
    }
}

QString Mismatch(const LineSettings& asked, const Confirmed& confirmed)
{
    // Empty when the server answered the setting with what was asked.
    const auto check = [](const QString& what, const auto& answer, auto wanted, const auto& name) {
        if (!answer)
            return QStringLiteral("%1: the server did not answer").arg(what);
        if (*answer != wanted)
            return QStringLiteral("%1: the server answered %2").arg(what, name(*answer));
        return QString();
    };
    const auto number = [](auto value) { return QString::number(value); };
    const uint8_t parity = ParityFor(asked.parity);
    const uint8_t flow = FlowFor(asked);
    // In the order the settings go out: the first that differs is named.
    for (const QString& mismatch : {
             check(QStringLiteral("%1 baud").arg(asked.baud), confirmed.baud, uint32_t(asked.baud), number),
             check(QStringLiteral("%1 data bits").arg(asked.dataBits), confirmed.dataBits, asked.dataBits, number),
             check(QStringLiteral("parity %1").arg(ParityName(parity)), confirmed.parity, parity, ParityName),
             check(QStringLiteral("%1 stop bits").arg(asked.stopBits), confirmed.stopBits, asked.stopBits, number),
             check(FlowName(flow), confirmed.flow, flow, FlowName),
         }) {
        if (!mismatch.isEmpty())
            return mismatch;
    }
    return QString();
}

} // namespace tessel::comport
