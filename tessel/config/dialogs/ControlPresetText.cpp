#include "tessel/config/dialogs/ControlPresetText.h"

#include "tessel/config/CaretText.h"
#include "tessel/config/dialogs/PresetMessages.h"

#include <QStringList>

namespace tessel {

namespace {

QString Item(const Message& label, const QString& value)
{
    return Text(label) + QStringLiteral(": ") + value;
}

QString ParityText(LineParity parity)
{
    switch (parity) {
    case LineParity::Odd: return Text(msg::ParityOdd);
    case LineParity::Even: return Text(msg::ParityEven);
    case LineParity::None: break;
    }
    return Text(msg::ParityNone);
}

QString HandshakeText(FlowControl flow)
{
    switch (flow) {
    case FlowControl::XonXoff: return Text(msg::HandshakeXonXoff);
    case FlowControl::Hardware: return Text(msg::HandshakeHardware);
    case FlowControl::Both: return Text(msg::HandshakeBoth);
    case FlowControl::None: break;
    }
    return Text(msg::HandshakeNone);
}

// As the settings dialog's lists name them.
QString EobText(EndOfBlock eob)
{
    switch (eob) {
    case EndOfBlock::Cr: return QStringLiteral("CR");
    case EndOfBlock::Lf: return QStringLiteral("LF");
    case EndOfBlock::CrLf: break;
    }
    return QStringLiteral("CRLF");
}

QString TriggersText(const MachineConfig& m)
{
    const Message titles[4] = {msg::TriggerStartTitle, msg::TriggerReadyTitle, msg::TriggerStopTitle,
                               msg::TriggerEndTitle};
    QStringList set;
    for (int i = 0; i < 8; ++i) {
        if (m.triggers[i].isEmpty())
            continue;
        const Message& side = i < 4 ? msg::CapabilityDownload : msg::CapabilityUpload;
        set << Text(side) + QLatin1Char(' ') + Text(titles[i % 4]) + QLatin1Char(' ')
                   + QString::fromLatin1(EncodeCaretText(m.triggers[i]));
    }
    return set.join(QStringLiteral(", "));
}

} // namespace

QString ControlPresetDescription(const ControlPreset& preset)
{
    const MachineConfig& m = preset.settings;
    QStringList lines;
    lines << Item(msg::LineSpeedGroup, QString::number(m.speed));
    lines << QStringList{Item(msg::DataBitsGroup, QString::number(m.dataBits)), Item(msg::ParityGroup, ParityText(m.Parity())),
                         Item(msg::StopBitsGroup, QString::number(m.stopBits))}
                 .join(QStringLiteral(", "));
    lines << Item(msg::HandshakingGroup, HandshakeText(m.Handshake()));
    lines << QStringList{Item(msg::EobGroup, EobText(m.Eob())),
                         Item(msg::CharCodeGroup, m.IsEia() ? QStringLiteral("EIA") : QStringLiteral("ASCII"))}
                 .join(QStringLiteral(", "));
    const QString triggers = TriggersText(m);
    if (!triggers.isEmpty())
        lines << Item(msg::TriggerStringsGroup, triggers);
    lines << QString() << Text(msg::PresetOnControl);
    for (const QString& line : preset.controlSide)
        lines << QStringLiteral("- ") + line;
    lines << QString() << Text(msg::PresetSource) + QLatin1Char(' ') + preset.source;
    return lines.join(QLatin1Char('\n'));
}

} // namespace tessel
