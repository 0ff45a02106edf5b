// The Telnet layer and the COM port option's messages, byte for byte: escaping, reading across
// read boundaries, negotiation without loops, and the server's answers.
#include "tessel/platform/serial/ComPortOption.h"
#include "tessel/platform/serial/NetworkAddress.h"
#include "tessel/platform/serial/TelnetCodec.h"

#include <gtest/gtest.h>

using namespace tessel;
using namespace tessel::telnet;
using Kind = tessel::telnet::Event::Kind;

namespace {

QByteArray Hex(const char* text) { return QByteArray::fromHex(text); }

struct Fed {
    QByteArray data;
    std::vector<Event> events;
};

// Feeds the stream in pieces of `step` bytes (decoding in place, as the device does).
Fed FeedInPieces(const QByteArray& stream, int step)
{
    Reader reader;
    Fed fed;
    for (qsizetype at = 0; at < stream.size(); at += step) {
        QByteArray piece = stream.mid(at, step);
        const int n = reader.Feed(piece.constData(), int(piece.size()), piece.data(), fed.events);
        fed.data += piece.left(n);
    }
    return fed;
}

} // namespace

TEST(TelnetData, EveryFFIsDoubledAndNothingElse)
{
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""}, {"41", "41"}, {"ff", "ffff"}, {"00ff13ff11", "00ffff13ffff11"}, {"ffff", "ffffffff"},
    };
    for (const auto& c : cases) {
        const QByteArray in = Hex(c.in);
        EXPECT_EQ(EscapeData(in.constData(), int(in.size())).toHex(), QByteArray(c.out)) << c.in;
    }
}

TEST(TelnetReader, SplitsDataFromCommandsAtEveryBoundary)
{
    // Data with an escaped FF, a WILL, a subnegotiation holding an escaped FF, a NOP, more data.
    const QByteArray stream = Hex("41ffff42" "fffb03" "43" "fffa2c65000025ffff80fff0" "fff1" "44ff");
    const QByteArray tail = Hex("ff45");   // the FF that ended the stream above was half an escape
    for (int step = 1; step <= int(stream.size() + tail.size()); ++step) {
        const Fed fed = FeedInPieces(stream + tail, step);
        EXPECT_EQ(fed.data.toHex(), Hex("41ff424344ff45").toHex()) << "pieces of " << step;
        ASSERT_EQ(fed.events.size(), 2u) << "pieces of " << step;
        EXPECT_EQ(fed.events[0], (Event{Kind::Will, kSuppressGoAhead, {}}));
        EXPECT_EQ(fed.events[1], (Event{Kind::Sub, kComPort, Hex("65000025ff80")}));
    }
}

TEST(TelnetReader, EachVerbBecomesItsEvent)
{
    const struct { const char* stream; Kind kind; uint8_t option; } cases[] = {
        {"fffb00", Kind::Will, kBinary}, {"fffc01", Kind::Wont, kEcho},
        {"fffd2c", Kind::Do, kComPort}, {"fffe03", Kind::Dont, kSuppressGoAhead},
    };
    for (const auto& c : cases) {
        const Fed fed = FeedInPieces(Hex(c.stream), 1);
        ASSERT_EQ(fed.events.size(), 1u) << c.stream;
        EXPECT_EQ(fed.events[0], (Event{c.kind, c.option, {}})) << c.stream;
        EXPECT_TRUE(fed.data.isEmpty()) << c.stream;
    }
}

TEST(TelnetReader, AnOverlongSubnegotiationIsDroppedAndDataGoesOn)
{
    const QByteArray stream = Hex("fffa2c") + QByteArray(2000, 'x') + Hex("fff0") + "ok";
    const Fed fed = FeedInPieces(stream, 700);
    EXPECT_TRUE(fed.events.empty());
    EXPECT_EQ(fed.data, "ok");
}

TEST(TelnetNegotiation, AnswersWithoutLoops)
{
    // The server's greeting as ser2net sends it, then repeats and changes of mind.
    Negotiation n;
    const QByteArray start = n.Start();
    EXPECT_EQ(start.toHex(), Hex("fffb00fffb03fffb2c" "fffd00fffd03").toHex());
    EXPECT_TRUE(n.Waiting());
    const struct { Kind kind; uint8_t option; const char* answer; } steps[] = {
        {Kind::Will, kSuppressGoAhead, ""},     // answers our DO: nothing more to say
        {Kind::Do, kSuppressGoAhead, ""},       // answers our WILL
        {Kind::Will, kEcho, "fffe01"},          // not wanted: DONT
        {Kind::Dont, kEcho, ""},                // we never echo: nothing to change
        {Kind::Do, kBinary, ""},
        {Kind::Will, kBinary, ""},
        {Kind::Do, kComPort, ""},
        {Kind::Do, kComPort, ""},               // again: already so, no answer
        {Kind::Do, kEcho, "fffc01"},            // not offered: WONT
        {Kind::Wont, kBinary, "fffe00"},        // the server stops binary on its own: agree
        {Kind::Will, kBinary, "fffd00"},        // and starts it again on its own: agree
    };
    for (const auto& s : steps)
        EXPECT_EQ(n.Answer({s.kind, s.option, {}}).toHex(), QByteArray(s.answer)) << int(s.kind) << " " << int(s.option);
    EXPECT_FALSE(n.Waiting());
    EXPECT_TRUE(n.LocalOn(kComPort));
    EXPECT_TRUE(n.LocalOn(kBinary));
    EXPECT_TRUE(n.RemoteOn(kBinary));
    EXPECT_FALSE(n.RemoteOn(kEcho));
}

TEST(TelnetNegotiation, AServerThatRefusesTheComPortOption)
{
    Negotiation n;
    n.Start();
    EXPECT_TRUE(n.Answer({Kind::Dont, kComPort, {}}).isEmpty());   // the answer to our WILL: no reply
    EXPECT_FALSE(n.LocalOn(kComPort));
    EXPECT_TRUE(n.LocalRefused(kComPort));
}

TEST(ComPortMessages, LineSettingsInTheRecommendedOrder)
{
    const struct { LineSettings line; const char* wire; } cases[] = {
        {{9600, 8, 1, 0, false, false},
         "fffa2c0100002580fff0" "fffa2c0208fff0" "fffa2c0301fff0" "fffa2c0401fff0" "fffa2c0501fff0"},
        {{19200, 7, 2, 2, false, true},
         "fffa2c0100004b00fff0" "fffa2c0207fff0" "fffa2c0303fff0" "fffa2c0402fff0" "fffa2c0502fff0"},
        {{115200, 8, 1, 1, true, true},   // RTS/CTS wins over Xon/Xoff
         "fffa2c010001c200fff0" "fffa2c0208fff0" "fffa2c0302fff0" "fffa2c0401fff0" "fffa2c0503fff0"},
        {{65535, 8, 1, 0, false, false},  // a speed with 0xFF in it is escaped
         "fffa2c010000ffffffff" "fff0" "fffa2c0208fff0" "fffa2c0301fff0" "fffa2c0401fff0" "fffa2c0501fff0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comport::LineMessages(c.line).toHex(), QByteArray(c.wire)) << c.line.baud;
}

TEST(ComPortMessages, TheServersAnswersAndNotifications)
{
    const struct { const char* payload; bool parsed; uint8_t command; uint32_t value; } cases[] = {
        {"6500004b00", true, comport::SetBaudRate, 19200},
        {"6607", true, comport::SetDataSize, 7},
        {"6903", true, comport::SetControl, 3},
        {"6bb0", true, comport::NotifyModemState, 0xB0},
        {"6a0a", true, comport::NotifyLineState, 0x0A},
        {"6c", true, comport::FlowControlSuspend, 0},
        {"650000", false, 0, 0},   // a speed of two bytes
        {"0500", false, 0, 0},     // a client's command, not an answer
        {"", false, 0, 0},
        {"66", false, 0, 0},       // an answer without its value
    };
    for (const auto& c : cases) {
        const auto reply = comport::ParseReply(Hex(c.payload));
        ASSERT_EQ(reply.has_value(), c.parsed) << c.payload;
        if (!reply)
            continue;
        EXPECT_EQ(reply->command, c.command) << c.payload;
        EXPECT_EQ(reply->value, c.value) << c.payload;
    }
}

TEST(ComPortMessages, WhatTheServerDidNotConfirmIsNamed)
{
    const LineSettings asked{9600, 7, 1, 2, false, true};
    const auto confirm = [](std::initializer_list<const char*> payloads) {
        comport::Confirmed c;
        for (const char* p : payloads)
            c.Take(*comport::ParseReply(Hex(p)));
        return c;
    };
    const char* all[] = {"6500002580", "6607", "6703", "6801", "6902"};
    const struct { comport::Confirmed confirmed; QString mismatch; } cases[] = {
        {confirm({all[0], all[1], all[2], all[3], all[4]}), ""},
        {confirm({all[0], all[1], all[2], all[3], "6908"}),   // a DTR answer is no flow answer
         "Xon/Xoff flow control: the server did not answer"},
        {confirm({all[0], all[1], all[2], all[3], "6901"}), "Xon/Xoff flow control: the server answered no flow control"},
        {confirm({"6500004b00", all[1], all[2], all[3], all[4]}), "9600 baud: the server answered 19200"},
        {confirm({all[0], "6608", all[2], all[3], all[4]}), "7 data bits: the server answered 8"},
        {confirm({all[0], all[1], "6701", all[3], all[4]}), "parity even: the server answered none"},
        {confirm({all[0], all[1], all[2], all[4]}), "1 stop bits: the server did not answer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comport::Mismatch(asked, c.confirmed), c.mismatch);
}

TEST(NetworkAddresses, SchemesHostsAndPorts)
{
    using Mode = NetworkAddress::Mode;
    const struct { const char* text; bool ok; Mode mode; const char* host; int port; const char* reason; } cases[] = {
        {"tcp://10.0.0.7:4001", true, Mode::RawTcp, "10.0.0.7", 4001, ""},
        {"RFC2217://lathe-3.shop:2000/", true, Mode::Rfc2217, "lathe-3.shop", 2000, ""},
        {" rfc2217://[fe80::1]:4001 ", true, Mode::Rfc2217, "fe80::1", 4001, ""},
        {"tcp://10.0.0.7", false, Mode::RawTcp, "", 0, "no port after the host"},
        {"tcp://:4001", false, Mode::RawTcp, "", 0, "no host"},
        {"tcp://10.0.0.7:0", false, Mode::RawTcp, "", 0, "port 0, not 1 to 65535"},
        {"tcp://10.0.0.7:70000", false, Mode::RawTcp, "", 0, "port 70000, not 1 to 65535"},
        {"tcp://fe80::1:4001", false, Mode::RawTcp, "", 0, "an IPv6 address goes in brackets"},
        {"/dev/ttyUSB0", false, Mode::RawTcp, "", 0, "not tcp:// or rfc2217://"},
    };
    for (const auto& c : cases) {
        NetworkAddress a;
        QString reason;
        EXPECT_EQ(ParseNetworkAddress(c.text, a, &reason), c.ok) << c.text;
        EXPECT_EQ(IsNetworkLine(c.text), QString(c.text).trimmed().contains("://")) << c.text;
        if (!c.ok) {
            EXPECT_EQ(reason, QString(c.reason)) << c.text;
            continue;
        }
        EXPECT_EQ(a.mode, c.mode) << c.text;
        EXPECT_EQ(a.host, QString(c.host)) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
    NetworkAddress a;
    ASSERT_TRUE(ParseNetworkAddress("tcp://10.0.0.7:4001", a));
    EXPECT_EQ(a.ServerText(), "server 10.0.0.7, port 4001");
}
