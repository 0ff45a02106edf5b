/*
 * Turns the demo's transfer results into verdicts and its machine setup into one printable line.
 * CompareDownload accepts XMODEM's trailing fill only after an exact copy of the prepared bytes.
 * CompareUpload compares the programs block by block through ProgramBlocks, so line-end style and
 * tape marks don't count. DescribeMachine joins the protocol, flow control, port and the set
 * trigger strings for the machine's direction.
 */
#include "tools/demo/DemoCheck.h"

#include <QStringList>

namespace tessel::demo {

namespace {

// The Ctrl-Z byte XMODEM pads the last block with.
constexpr char kXmodemFill = 0x1A;

QString ProtocolName(TransferProtocol protocol)
{
    switch (protocol) {
    case TransferProtocol::Ascii: return QStringLiteral("ASCII");
    case TransferProtocol::Xmodem: return QStringLiteral("XMODEM");
    case TransferProtocol::XmodemCrc: return QStringLiteral("XMODEM CRC");
    case TransferProtocol::Xmodem1K: return QStringLiteral("XMODEM 1K");
    }
    // Values outside the known cases are printed by number instead of being dropped.
    return QStringLiteral("protocol %1").arg(static_cast<int>(protocol));
}

QString HandshakeName(FlowControl handshake)
{
    switch (handshake) {
    case FlowControl::None: return QStringLiteral("no flow control");
    case FlowControl::XonXoff: return QStringLiteral("Xon/Xoff");
    case FlowControl::Hardware: return QStringLiteral("RTS/CTS");
    case FlowControl::Both: return QStringLiteral("RTS/CTS and Xon/Xoff");
    }
    return QStringLiteral("handshake %1").arg(static_cast<int>(handshake));
}

} // namespace

DownloadCheck CompareDownload(const QByteArray& prepared, const QByteArray& received, bool xmodem)
{
    DownloadCheck check;
    check.prepared = prepared.size();
    check.received = received.size();
    if (!xmodem) {
        check.equal = received == prepared;
        return check;
    }
    // A received file that does not begin with the whole prepared program is unequal, with fill
    // left at 0.
    if (!received.startsWith(prepared))
        return check;
    const QByteArray tail = received.mid(prepared.size());
    // Equal only if every trailing byte is fill: 200 prepared and 256 received with 56 fill bytes
    // give equal with fill 56; an empty tail counts as equal with fill 0.
    check.equal = tail.count(kXmodemFill) == tail.size();
    if (check.equal)
        check.fill = tail.size();
    return check;
}

QList<QByteArray> ProgramBlocks(const QByteArray& program)
{
    QByteArray text = program;
    // CRLF is replaced first so that it becomes one line end, not two.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> blocks;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray block = line.trimmed();
        // The test uses the trimmed text but the untrimmed line is kept, so spacing still makes
        // blocks differ.
        if (!block.isEmpty() && block != "%")
            blocks.append(line);
    }
    return blocks;
}

UploadCheck CompareUpload(const QByteArray& punched, const QByteArray& saved)
{
    UploadCheck check;
    check.punched = punched.size();
    check.saved = saved.size();
    // An empty saved file never matches, even against an empty punched program.
    check.sameBlocks = !saved.isEmpty() && ProgramBlocks(punched) == ProgramBlocks(saved);
    return check;
}

QString DescribeMachine(const MachineConfig& m)
{
    QStringList parts;
    parts << ProtocolName(m.Protocol()) << HandshakeName(m.Handshake())
          << QStringLiteral("COM%1 at %2 baud").arg(m.port).arg(m.speed);
    // Machines with capability 'D' or 'B' are described by their download triggers, all others by
    // their upload ones.
    const bool downloads = m.capability == 'D' || m.capability == 'B';
    const int first = downloads ? DownloadStart : UploadStart;
    QStringList strings;
    const char* names[] = {"Start", "Ready", "Stop", "End"};
    // The four trigger slots from the chosen start are named Start, Ready, Stop and End in that
    // order; only the set ones are listed.
    for (int i = 0; i < 4; ++i) {
        if (!m.triggers[std::size_t(first + i)].isEmpty())
            strings << QString::fromLatin1(names[i]);
    }
    if (!strings.isEmpty())
        parts << strings.join(QLatin1Char('/')) + QStringLiteral(" strings");
    if (downloads ? m.downComments : m.upComments)
        parts << QStringLiteral("comments filtered");
    return parts.join(QStringLiteral(", "));
}

} // namespace tessel::demo
