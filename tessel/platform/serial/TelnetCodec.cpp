#include "tessel/platform/serial/TelnetCodec.h"

#include <initializer_list>
#include <utility>

namespace tessel::telnet {

namespace {
// A subnegotiation longer than this is no COM port message; the rest of it is dropped.
constexpr qsizetype kMaxSubnegotiation = 512;
}

QByteArray EscapeData(const char* data, int length)
{
    QByteArray out;
    out.reserve(length + 8);
    for (int i = 0; i < length; ++i) {
        out.append(data[i]);
        if (uint8_t(data[i]) == IAC)
            out.append(char(IAC));
    }
    return out;
}

namespace {
QByteArray Bytes(std::initializer_list<uint8_t> bytes)
{
    QByteArray out;
    for (uint8_t b : bytes)
        out.append(char(b));
    return out;
}
} // namespace

QByteArray Command(uint8_t verb, uint8_t option)
{
    return Bytes({IAC, verb, option});
}

QByteArray Subnegotiation(uint8_t option, const QByteArray& payload)
{
    return Bytes({IAC, SB, option}) + EscapeData(payload.constData(), int(payload.size())) + Bytes({IAC, SE});
}

int Reader::Feed(const char* input, int length, char* data, std::vector<Event>& events)
{
    int out = 0;
    for (int i = 0; i < length; ++i) {
        const uint8_t b = uint8_t(input[i]);
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                data[out++] = char(b);
            break;
        case State::Iac:
            if (b == IAC) {
                data[out++] = char(b);
                state_ = State::Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                verb_ = b;
                state_ = State::Verb;
            } else if (b == SB) {
                sub_.clear();
                subTooLong_ = false;
                state_ = State::Option;
            } else {
                // NOP, GA, DM and the rest carry nothing for a serial line.
                state_ = State::Data;
            }
            break;
        case State::Verb: {
            const Event::Kind kind = verb_ == WILL ? Event::Kind::Will
                : verb_ == WONT                    ? Event::Kind::Wont
                : verb_ == DO                      ? Event::Kind::Do
                                                   : Event::Kind::Dont;
            events.push_back({kind, b, {}});
            state_ = State::Data;
            break;
        }
        case State::Option:
            verb_ = b;   // the option the subnegotiation is about
            state_ = State::Sub;
            break;
        case State::Sub:
            if (b == IAC) {
                state_ = State::SubIac;
            } else if (sub_.size() < kMaxSubnegotiation) {
                sub_.append(char(b));
            } else {
                subTooLong_ = true;
            }
            break;
        case State::SubIac:
            if (b == SE) {
                if (!subTooLong_)
                    events.push_back({Event::Kind::Sub, verb_, sub_});
                sub_.clear();
                state_ = State::Data;
            } else {
                // IAC IAC is a 0xFF of the payload; anything else after IAC is a server's slip,
                // kept in the payload rather than losing the message.
                if (sub_.size() < kMaxSubnegotiation)
                    sub_.append(char(b));
                state_ = State::Sub;
            }
            break;
        }
    }
    return out;
}

bool Negotiation::WantLocal(uint8_t option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

bool Negotiation::WantRemote(uint8_t option)
{
    return option == kBinary || option == kSuppressGoAhead;
}

bool Negotiation::Waiting() const
{
    for (const Side& side : local_) {
        if (side.asked)
            return true;
    }
    for (const Side& side : remote_) {
        if (side.asked)
            return true;
    }
    return false;
}

QByteArray Negotiation::Start()
{
    QByteArray out;
    for (uint8_t option : {kBinary, kSuppressGoAhead, kComPort}) {
        local_[option].asked = true;
        out += Command(WILL, option);
    }
    for (uint8_t option : {kBinary, kSuppressGoAhead}) {
        remote_[option].asked = true;
        out += Command(DO, option);
    }
    return out;
}

QByteArray Negotiation::Settle(Side& side, bool wanted, bool switchOn, uint8_t yes, uint8_t no, uint8_t option)
{
    // A request that answers ours needs no reply; one of the other side's own gets ours.
    const bool asked = std::exchange(side.asked, false);
    if (switchOn) {
        if (!wanted)
            return Command(no, option);
        if (side.on)
            return QByteArray();
        side.on = true;
        return asked ? QByteArray() : Command(yes, option);
    }
    if (asked)
        side.refused = true;
    if (!side.on)
        return QByteArray();
    side.on = false;
    return asked ? QByteArray() : Command(no, option);
}

QByteArray Negotiation::Answer(const Event& event)
{
    const uint8_t option = event.option;
    switch (event.kind) {
    case Event::Kind::Do: return Settle(local_[option], WantLocal(option), true, WILL, WONT, option);
    case Event::Kind::Dont: return Settle(local_[option], WantLocal(option), false, WILL, WONT, option);
    case Event::Kind::Will: return Settle(remote_[option], WantRemote(option), true, DO, DONT, option);
    case Event::Kind::Wont: return Settle(remote_[option], WantRemote(option), false, DO, DONT, option);
    case Event::Kind::Sub: break;
    }
    return QByteArray();
}

} // namespace tessel::telnet
