/*
 * Turns status and error codes into text, and system errors into codes. ProtocolCodeText looks up
 * the code's magnitude in one fixed table, so the positive status codes and the negative error
 * codes share it. A code the table lacks falls back to the system message, passed through
 * CleanMessageText.
 */
#include "tessel/protocol/ProtocolCodes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

struct CodeText {
    int code;
    const char* text;
};

// Keyed by magnitude: status codes and error codes share one table.
constexpr CodeText kCodeTexts[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {101, "Disk is full"},
    {103, "File/device not open"},
    {1005, "ComPort component not assigned"},
    {1006, "Internal error creating window class"},
    {3006, "Output buffer too small for block"},
    {4700, "OK"},
    {4701, "Protocol handshaking in progress"},
    {4703, "File rejected"},
    {4707, "File skipped "},
    {4708, "Time out in protocol"},
    {4709, "Bad checksum or CRC"},
    {4711, "Duplicate block received and ignored "},
    {4712, "Error in protocol"},
    {4713, "Cancel requested"},
    {4714, "At end of file"},
    {4716, "Block was out of sequence"},
    {4717, "Aborting on carrier loss"},
    {5001, "No more trigger slots"},
    {6002, "No search mask specified during transmit"},
    {6003, "No files matched search mask"},
    {6004, "Directory in search mask doesn't exist"},
    {6005, "Cancel requested"},
    {6006, "Fatal time out"},
    {6007, "Unrecoverable event during protocol"},
    {6008, "Too many errors during protocol"},
    {6009, "Block sequence error in Xmodem"},
    {6010, "No filename specified in protocol receive"},
    {6011, "File was rejected"},
    {6012, "Cant write file"},
    {6014, "Aborting due to carrier loss"},
    {6015, "Function not supported by protocol"},
};

} // namespace

QString CleanMessageText(const QByteArray& text)
{
    QByteArray cleaned;
    for (const char c : text) {
        // Each control character or DEL becomes a blank, and a blank is dropped when the output
        // already ends in one: "No such\r\n file" becomes "No such file". A single leading or
        // trailing blank stays.
        const char ch = (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
        if (ch == ' ' && cleaned.endsWith(' '))
            continue;
        cleaned.append(ch);
    }
    return QString::fromLocal8Bit(cleaned);
}

QString ProtocolCodeText(int code)
{
    const int magnitude = std::abs(code);
    for (const CodeText& entry : kCodeTexts) {
        if (entry.code == magnitude)
            return QString::fromLatin1(entry.text);
    }
    char buffer[256] = {};
    // The buffer is only a place the call may write into; the text used is the pointer it returns.
    const char* text = strerror_r(magnitude, buffer, sizeof buffer);   // the GNU form returns the text
    return CleanMessageText(QByteArray(text));
}

// An errno without a mapping becomes its own negative, so 2 turns into -2, which matches
// ecFileNotFound and gets the text "File not found" from the table.
int ErrnoToProtocolError(int err)
{
    switch (err) {
    case 0:
        return ProtocolError::ecOK;
    case ENOTDIR:
        return ProtocolError::ecPathNotFound;
    case ENOSPC:
    case EDQUOT:
        return ProtocolError::ecDiskFull;
    default:
        return -err;
    }
}

} // namespace tessel
