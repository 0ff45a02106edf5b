#pragma once
// Release-2 configuration files for the tests, built field by field as release 2 wrote them.

#include "tesselconv/Release2File.h"

#include <QByteArray>
#include <QtEndian>
#include <initializer_list>
#include <vector>

namespace release2 {

inline void AppendShort(QByteArray& out, int16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

inline void AppendLong(QByteArray& out, int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

inline void AppendString(QByteArray& out, const QByteArray& s)
{
    AppendShort(out, int16_t(s.size()));
    out.append(s);
}

inline QByteArray RecordBytes(const tesselconv::Release2Record& r)
{
    QByteArray out(1, r.capability);
    for (const QByteArray* s : {&r.name, &r.uploadExt, &r.downloadExt, &r.uploadDir, &r.downloadDir})
        AppendString(out, *s);
    AppendShort(out, r.port);
    AppendLong(out, r.speed);
    for (int16_t v : {r.dataBits, r.stopBits, r.parity, r.handshake, r.eob, r.charCode, r.downNulls,
                      r.downSpaces, r.downComments, r.punchLeader, r.punchTrailer, r.leaderFeet})
        AppendShort(out, v);
    AppendString(out, r.downFilterChars);
    for (const QByteArray& t : r.triggers)
        AppendString(out, t);
    return out;
}

// The leading byte release 2 wrote, then the records.
inline QByteArray FileBytes(const std::vector<tesselconv::Release2Record>& records, char leading = 'Z')
{
    QByteArray out(1, leading);
    for (const auto& r : records)
        out += RecordBytes(r);
    return out;
}

// A plain machine: COM port, 9600 baud, 7 data bits, 2 stop bits, even parity, Xon/Xoff.
inline tesselconv::Release2Record Machine(char capability, const QByteArray& name, int16_t port = 2)
{
    tesselconv::Release2Record r;
    r.capability = capability;
    r.name = name;
    r.uploadExt = ".nc";
    r.downloadExt = ".nc";
    r.uploadDir = "/shop/up/" + name;
    r.downloadDir = "/shop/down/" + name;
    r.port = port;
    r.speed = 9600;
    r.dataBits = 7;
    r.stopBits = 2;
    r.parity = 2;
    r.handshake = 1;
    r.eob = 1;
    r.charCode = 0;
    r.downNulls = 1;
    r.downSpaces = 0;
    r.downComments = 1;
    r.punchLeader = 1;
    r.punchTrailer = 1;
    r.leaderFeet = 3;
    r.downFilterChars = "%";
    r.triggers = {"\x12", "READY", "\x14", "END", "\x11", "%", "\x13", "%"};
    return r;
}

// The terminal entry release 2 kept first.
inline tesselconv::Release2Record Terminal()
{
    tesselconv::Release2Record r = Machine('T', "", 1);
    r.triggers = {};
    r.downFilterChars.clear();
    return r;
}

// Terminal entry and three machines, the second of them marked deleted.
inline std::vector<tesselconv::Release2Record> ShopWithADeletedMachine()
{
    return {Terminal(), Machine('D', "Mill 1", 2), Machine('?', "Old Lathe", 3),
            Machine('B', "Lathe 2", 4)};
}

} // namespace release2
