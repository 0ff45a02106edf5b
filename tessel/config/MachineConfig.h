#pragma once
// One machine tool's settings and the table of them that the main window holds.

#include "tessel/config/MachineKinds.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace tessel {

// Indexes of the eight handshake strings in MachineConfig::triggers.
enum TriggerIndex : int {
    DownloadStart = 0, DownloadReady = 1, DownloadStop = 2, DownloadEnd = 3,
    UploadStart = 4, UploadReady = 5, UploadStop = 6, UploadEnd = 7,
};

// Texts are bytes: whatever the control sends or expects, 0x80-0xFF included.
// Filter characters and triggers are held decoded (real control characters).
// The numbered settings (parity, handshake, protocol, eob, charCode) hold what the file
// stores; everything past the configuration's readers and writers asks the typed accessors.
struct MachineConfig {
    char capability = 0;      // D, U, B, X, T (terminal entry), ? (deleted slot)
    QByteArray name;
    QByteArray uploadExt;
    QByteArray downloadExt;
    QByteArray uploadDir;
    QByteArray downloadDir;
    int16_t port = 0;         // 1-9
    int32_t speed = 0;        // baud
    int16_t dataBits = 0;
    int16_t stopBits = 0;
    int16_t parity = 0;       // 0 none, 1 odd, 2 even
    int16_t handshake = 0;    // 0 none, 1 Xon/Xoff, 2 hardware, 3 both
    int16_t protocol = 0;     // 0 ASCII, 1 XMODEM, 2 XMODEM CRC, 3 XMODEM 1K
    int32_t blockDelay = 0;   // ms between blocks
    int16_t eob = 0;          // 0 CR LF, 1 CR, 2 LF
    int16_t charCode = 0;     // 0 ASCII, 1 EIA
    int16_t downNulls = 0;
    int16_t downSpaces = 0;
    int16_t downComments = 0;
    int16_t upNulls = 0;
    int16_t upSpaces = 0;
    int16_t upComments = 0;
    int16_t punchLeader = 0;
    int16_t punchTrailer = 0;
    int16_t leaderFeet = 0;   // 0-9
    QByteArray downFilterChars;
    QByteArray upFilterChars;
    std::array<QByteArray, 8> triggers;

    LineParity Parity() const { return static_cast<LineParity>(parity); }
    FlowControl Handshake() const { return static_cast<FlowControl>(handshake); }
    TransferProtocol Protocol() const { return static_cast<TransferProtocol>(protocol); }
    EndOfBlock Eob() const { return static_cast<EndOfBlock>(eob); }
    CharacterCode Code() const { return static_cast<CharacterCode>(charCode); }
    void SetHandshake(FlowControl kind) { handshake = static_cast<int16_t>(kind); }
    void SetProtocol(TransferProtocol kind) { protocol = static_cast<int16_t>(kind); }

    // Our own send loop honours the control's Xoff (with or without RTS/CTS beside it).
    bool UsesXonXoff() const { return Handshake() == FlowControl::XonXoff || Handshake() == FlowControl::Both; }
    bool UsesHardwareFlow() const { return Handshake() == FlowControl::Hardware || Handshake() == FlowControl::Both; }
    bool IsXmodem() const { return Protocol() != TransferProtocol::Ascii; }
    bool IsEia() const { return Code() == CharacterCode::Eia; }

    bool operator==(const MachineConfig&) const = default;
};

constexpr int kMachineSlots = 50;

struct MachineTable {
    std::array<MachineConfig, kMachineSlots> machines{};
    int machineCount = 0;     // records in use, the terminal entry (record 0) included
    int currentMachine = 0;   // machine of the current operation
};

} // namespace tessel
