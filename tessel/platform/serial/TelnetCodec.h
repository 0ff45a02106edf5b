#pragma once
// The Telnet byte layer a COM-port server speaks (RFC 854 framing, RFC 855 options): data with
// IAC (0xFF) doubled, option negotiation, and subnegotiations. Pure functions and small state
// machines, so that every byte boundary can be tested without a socket.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace tessel::telnet {

enum : uint8_t {
    SE = 240, NOP = 241, DM = 242, GA = 249, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255,
};

// The options a serial line uses: binary both ways, no go-ahead, and the COM port option.
enum : uint8_t { kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kComPort = 44 };

// Data as it goes on the wire: every 0xFF doubled.
QByteArray EscapeData(const char* data, int length);
// IAC <verb> <option>.
QByteArray Command(uint8_t verb, uint8_t option);
// IAC SB <option> <payload, 0xFF doubled> IAC SE.
QByteArray Subnegotiation(uint8_t option, const QByteArray& payload);

struct Event {
    enum class Kind { Will, Wont, Do, Dont, Sub };
    Kind kind;
    uint8_t option;
    QByteArray payload;   // for Sub: what stood between IAC SB <option> and IAC SE, unescaped

    bool operator==(const Event&) const = default;
};

// Splits what arrives into data and Telnet events. A command or subnegotiation split across
// reads is carried over to the next.
class Reader {
public:
    // Writes the data bytes to `data` (which may be `input` itself: it never runs ahead) and
    // returns how many; appends the events in the order they came.
    int Feed(const char* input, int length, char* data, std::vector<Event>& events);

private:
    enum class State { Data, Iac, Verb, Option, Sub, SubIac };
    State state_ = State::Data;
    uint8_t verb_ = 0;
    QByteArray sub_;
    bool subTooLong_ = false;
};

// What we want of each side for a serial line, and the replies that keep both sides agreeing
// without a negotiation loop (each side answers a request only when it changes something).
class Negotiation {
public:
    // The requests we open with: WILL binary, suppress go-ahead and COM port; DO binary and
    // suppress go-ahead.
    QByteArray Start();
    // Our answer to one received request (possibly nothing).
    QByteArray Answer(const Event& event);

    bool LocalOn(uint8_t option) const { return local_[option].on; }    // we do it
    bool RemoteOn(uint8_t option) const { return remote_[option].on; }  // the server does it
    bool LocalRefused(uint8_t option) const { return local_[option].refused; }
    // Some request of ours has not been answered yet.
    bool Waiting() const;

private:
    struct Side {
        bool on = false;
        bool asked = false;     // we sent a request and wait for its answer
        bool refused = false;   // the other side said no to our request
    };
    // `side`'s answer to DO/WILL (switchOn) or DONT/WONT; `yes` and `no` are our verbs for it.
    QByteArray Settle(Side& side, bool wanted, bool switchOn, uint8_t yes, uint8_t no, uint8_t option);
    static bool WantLocal(uint8_t option);
    static bool WantRemote(uint8_t option);
    Side local_[256];
    Side remote_[256];
};

} // namespace tessel::telnet
