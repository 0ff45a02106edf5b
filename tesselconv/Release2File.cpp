#include "tesselconv/Release2File.h"

#include <QtEndian>

namespace tesselconv {

namespace {

// Reads one field after another; once anything is missing or wrong it stays failed.
class FieldCursor {
public:
    explicit FieldCursor(const QByteArray& bytes) : bytes_(bytes) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    bool Failed() const { return failed_; }

    char Char()
    {
        const char* p = Take(1);
        return p ? *p : 0;
    }
    int16_t Short()
    {
        const char* p = Take(2);
        return p ? qFromLittleEndian<int16_t>(p) : 0;
    }
    int32_t Long()
    {
        const char* p = Take(4);
        return p ? qFromLittleEndian<int32_t>(p) : 0;
    }
    // The length is checked before any of the string's bytes are taken.
    QByteArray String()
    {
        const int16_t length = Short();
        if (length < 0 || length > kMaxStringLength) {
            failed_ = true;
            return {};
        }
        const char* p = Take(length);
        return p ? QByteArray(p, length) : QByteArray();
    }

private:
    const char* Take(qsizetype n)
    {
        if (failed_ || bytes_.size() - pos_ < n) {
            failed_ = true;
            return nullptr;
        }
        const char* p = bytes_.constData() + pos_;
        pos_ += n;
        return p;
    }

    const QByteArray& bytes_;
    qsizetype pos_ = 0;
    bool failed_ = false;
};

Release2Record ReadRecord(FieldCursor& in)
{
    Release2Record r;
    r.capability = in.Char();
    for (QByteArray* text : {&r.name, &r.uploadExt, &r.downloadExt, &r.uploadDir, &r.downloadDir})
        *text = in.String();
    r.port = in.Short();
    r.speed = in.Long();
    for (int16_t* field : {&r.dataBits, &r.stopBits, &r.parity, &r.handshake, &r.eob, &r.charCode,
                           &r.downNulls, &r.downSpaces, &r.downComments, &r.punchLeader,
                           &r.punchTrailer, &r.leaderFeet})
        *field = in.Short();
    r.downFilterChars = in.String();
    for (QByteArray& trigger : r.triggers)
        trigger = in.String();
    return r;
}

bool Within(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

bool NumbersInRange(const Release2Record& r)
{
    constexpr int kLastPort = 9;
    constexpr int kMaxLeaderFeet = 9;
    bool flags = true;
    for (int16_t flag : {r.downNulls, r.downSpaces, r.downComments, r.punchLeader, r.punchTrailer})
        flags = flags && Within(flag, 0, 1);
    return flags && Within(r.port, 1, kLastPort) && r.speed > 0 && Within(r.dataBits, 5, 8)
        && Within(r.stopBits, 1, 2) && Within(r.parity, 0, 2) && Within(r.handshake, 0, 3)
        && Within(r.eob, 0, 2) && Within(r.charCode, 0, 1) && Within(r.leaderFeet, 0, kMaxLeaderFeet);
}

Release2Reading ReadRelease2Bytes(const QByteArray& bytes)
{
    Release2Reading reading;
    FieldCursor in(bytes);
    in.Char();  // the leading byte
    while (!in.AtEnd()) {
        if (int(reading.records.size()) == kMaxRelease2Records) {
            reading.readable = false;
            break;
        }
        Release2Record record = ReadRecord(in);
        // A number Tessel's reader would call damaged is damage here already; a deleted
        // machine is not converted, whatever it holds.
        if (in.Failed() || (record.capability != kDeletedCapability && !NumbersInRange(record))) {
            reading.readable = false;
            break;
        }
        reading.records.push_back(std::move(record));
    }
    if (!reading.readable)
        reading.records.clear();
    return reading;
}

} // namespace tesselconv
