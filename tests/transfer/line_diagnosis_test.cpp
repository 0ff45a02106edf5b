// The line diagnosis on what a UART makes of a program sent in one format and read in another.
// The wire here is a bit stream of its own: frames back to back as a control punches them,
// read by a receiver that hunts for the start bit, samples its frame in the middle of each of
// its bits, checks the parity and the first stop bit and counts what it finds wrong.

#include "tessel/transfer/LineDiagnosis.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <bit>
#include <vector>

using namespace tessel;

namespace {

const LineFormat k7E1{7, LineParity::Even, 1};
const LineFormat k7E2{7, LineParity::Even, 2};
const LineFormat k7O1{7, LineParity::Odd, 1};
const LineFormat k8N1{8, LineParity::None, 1};

int ParityBit(LineParity parity, unsigned data)
{
    const int ones = std::popcount(data);
    return parity == LineParity::Even ? (ones & 1) : 1 - (ones & 1);
}

// Frames back to back, a few idle bits ahead of the first.
std::vector<int> Encode(const QByteArray& text, const LineFormat& format)
{
    std::vector<int> wire(3, 1);
    for (char ch : text) {
        const unsigned data = static_cast<unsigned char>(ch) & ((1u << format.dataBits) - 1);
        wire.push_back(0);
        for (int b = 0; b < format.dataBits; ++b)
            wire.push_back((data >> b) & 1);
        if (format.parity != LineParity::None)
            wire.push_back(ParityBit(format.parity, data));
        for (int s = 0; s < format.stopBits; ++s)
            wire.push_back(1);
    }
    wire.insert(wire.end(), 12, 1);
    return wire;
}

struct Decoded {
    QByteArray bytes;
    LineErrorTally errors{true, 0, 0};
};

// `bitLength` is the receiver's bit in the sender's bits: 1 at the same speed, 2 at half of it.
Decoded Decode(const std::vector<int>& wire, const LineFormat& format, double bitLength = 1.0)
{
    Decoded out;
    const auto sample = [&](double at) { return at < double(wire.size()) ? wire[size_t(at)] : 1; };
    double at = 0;
    while (at < double(wire.size())) {
        if (sample(at) != 0) {
            at += 1;   // hunting for the start bit, a sender's bit at a time
            continue;
        }
        const double start = at;
        const auto bit = [&](int n) { return sample(start + (n + 0.5) * bitLength); };
        unsigned data = 0;
        int n = 1;
        for (int b = 0; b < format.dataBits; ++b)
            data |= unsigned(bit(n++)) << b;
        if (format.parity != LineParity::None && bit(n++) != ParityBit(format.parity, data))
            ++out.errors.parity;
        if (bit(n) == 0)
            ++out.errors.framing;
        out.bytes += char(data);
        at = start + (n + 0.5) * bitLength + 0.5;   // past the middle of the stop bit
    }
    return out;
}

// A stretch of an NC program with both kinds of characters: odd and even numbers of ones.
QByteArray Program()
{
    return "%\r\nO1234 (BRACKET 2)\r\nN10 G90 G54 G00 X0 Y0\r\nN20 G43 H01 Z50. M03 S1200\r\n"
           "N30 G01 Z-5. F150\r\nN40 X125.5 Y-30.25\r\nN50 G00 Z100. M05\r\nN60 M30\r\n%\r\n";
}

TEST(LineDiagnosis, TheSendersFormatIsNamedFromWhatAnotherFormatReads)
{
    const LineFormat formats[] = {k7E1, k7E2, k7O1, k8N1};
    for (const LineFormat& sent : formats) {
        for (const LineFormat& read : formats) {
            const Decoded d = Decode(Encode(Program(), sent), read);
            ASSERT_EQ(d.bytes.size(), Program().size()) << LineFormatName(sent).toStdString();
            const LineDiagnosis diagnosis = DiagnoseLine(d.bytes, read, d.errors);
            const std::string pair = LineFormatName(sent).toStdString() + " read as " + LineFormatName(read).toStdString();
            // A receiver checks one stop bit: formats that differ in their stop bits alone read alike.
            if (sent.dataBits == read.dataBits && sent.parity == read.parity) {
                EXPECT_EQ(diagnosis.kind, LineDiagnosis::Kind::None) << pair;
                continue;
            }
            ASSERT_EQ(diagnosis.kind, LineDiagnosis::Kind::Format) << pair;
            EXPECT_EQ(diagnosis.likely.dataBits, sent.dataBits) << pair;
            EXPECT_EQ(diagnosis.likely.parity, sent.parity) << pair;
            EXPECT_EQ(diagnosis.likely.stopBits, read.stopBits) << pair;
        }
    }
}

// The mark the diagnosis is named for: 7 bits with even parity read as 8 bits leaves the top
// bit set exactly on the characters with an odd number of ones. No error counts are needed.
TEST(LineDiagnosis, SevenEvenReadAsEightBitsShowsInTheBytesAlone)
{
    const Decoded d = Decode(Encode(Program(), k7E1), k8N1);
    for (qsizetype i = 0; i < d.bytes.size(); ++i) {
        const unsigned sent = static_cast<unsigned char>(Program()[i]);
        EXPECT_EQ(static_cast<unsigned char>(d.bytes[i]), sent | (std::popcount(sent) % 2 ? 0x80u : 0u));
    }
    const LineDiagnosis diagnosis = DiagnoseLine(d.bytes, k8N1);
    EXPECT_EQ(diagnosis.kind, LineDiagnosis::Kind::Format);
    EXPECT_EQ(diagnosis.likely, (LineFormat{7, LineParity::Even, 1}));
    EXPECT_EQ(LineDiagnosisText(diagnosis, k8N1),
              "The characters received look like 7E sent and read as 8N1: set Data Bits to 7 and Parity to Even "
              "(stop bits as the control's manual says).");
}

// Without the port's counts a parity that differs leaves text that reads right: nothing to say.
TEST(LineDiagnosis, EightBitsReadAsSevenEvenNeedsTheParityCount)
{
    const Decoded d = Decode(Encode(Program(), k8N1), k7E1);
    EXPECT_EQ(d.bytes, Program());
    EXPECT_GT(d.errors.parity, 0u);
    EXPECT_EQ(DiagnoseLine(d.bytes, k7E1).kind, LineDiagnosis::Kind::None);
    const LineDiagnosis counted = DiagnoseLine(d.bytes, k7E1, d.errors);
    EXPECT_EQ(counted.kind, LineDiagnosis::Kind::Format);
    EXPECT_EQ(counted.likely, (LineFormat{8, LineParity::None, 1}));
}

TEST(LineDiagnosis, AnotherSpeedMakesSenseInNoFormat)
{
    for (double bitLength : {2.0, 0.5}) {
        const Decoded d = Decode(Encode(Program() + Program(), k8N1), k8N1, bitLength);
        const LineDiagnosis diagnosis = DiagnoseLine(d.bytes, k8N1, d.errors);
        EXPECT_EQ(diagnosis.kind, LineDiagnosis::Kind::Speed) << bitLength;
        EXPECT_TRUE(LineDiagnosisText(diagnosis, k8N1).contains("line speed")) << bitLength;
    }
}

TEST(LineDiagnosis, TooFewCharactersOrTextReadAsSentSayNothing)
{
    const Decoded few = Decode(Encode("%\r\nO12\r\n", k7E1), k8N1);
    EXPECT_EQ(DiagnoseLine(few.bytes, k8N1, few.errors).kind, LineDiagnosis::Kind::None);
    const Decoded same = Decode(Encode(Program(), k8N1), k8N1);
    EXPECT_EQ(DiagnoseLine(same.bytes, k8N1, same.errors).kind, LineDiagnosis::Kind::None);
    // One byte of line noise in a good reading is no reason to change the line.
    QByteArray noisy = Program();
    noisy[10] = '\xF3';
    EXPECT_EQ(DiagnoseLine(noisy, k8N1).kind, LineDiagnosis::Kind::None);
    EXPECT_EQ(LineDiagnosisText(LineDiagnosis{}, k8N1), QString());
}

} // namespace
