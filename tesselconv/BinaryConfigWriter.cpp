/*
 * Serializes converted machine records into the bytes of the binary configuration file. The output
 * starts with the marker byte, then each machine's fields are appended in a fixed order. Small
 * helpers write 16- and 32-bit integers little-endian and strings as a 16-bit length followed by
 * their bytes.
 */
#include "tesselconv/BinaryConfigWriter.h"

#include <QtEndian>

namespace tesselconv {

namespace {

void AppendShort(QByteArray& out, int16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void AppendLong(QByteArray& out, int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void AppendString(QByteArray& out, const QByteArray& text)
{
    // The text is cut to kMaxStringLength before its length is written, so the 16-bit prefix
    // always matches the bytes that follow. With a limit of 60, a 70-byte text is stored as the
    // length 60 and its first 60 bytes.
    const QByteArray stored = text.left(kMaxStringLength);
    AppendShort(out, int16_t(stored.size()));
    out.append(stored);
}

void AppendMachine(QByteArray& out, const ConvertedMachine& m)
{
    out.append(m.capability);
    // The order of these appends is the record layout itself; moving any of them changes the file
    // format.
    for (const QByteArray* text : {&m.name, &m.uploadExt, &m.downloadExt, &m.uploadDir, &m.downloadDir})
        AppendString(out, *text);
    AppendShort(out, m.port);
    AppendLong(out, m.speed);
    for (int16_t v : {m.dataBits, m.stopBits, m.parity, m.handshake, m.protocol})
        AppendShort(out, v);
    AppendLong(out, m.blockDelay);
    for (int16_t v : {m.eob, m.charCode, m.downNulls, m.downSpaces, m.downComments, m.upNulls,
                      m.upSpaces, m.upComments, m.punchLeader, m.punchTrailer, m.leaderFeet})
        AppendShort(out, v);
    AppendString(out, m.downFilterChars);
    AppendString(out, m.upFilterChars);
    // Each trigger is written as a separate string, and no count is written before them.
    for (const QByteArray& trigger : m.triggers)
        AppendString(out, trigger);
}

} // namespace

QByteArray FormatBinaryConfig(const std::vector<ConvertedMachine>& machines)
{
    // An empty machine list yields the marker byte alone.
    QByteArray out(1, kBinaryConfigMarker);
    for (const ConvertedMachine& machine : machines)
        AppendMachine(out, machine);
    return out;
}

} // namespace tesselconv
