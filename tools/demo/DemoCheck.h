#pragma once
// What the demo checks after each transfer: did the machine get what Tessel prepared, and
// did Tessel save the program the machine punched. Plain functions on bytes.

#include "tessel/config/MachineConfig.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tessel::demo {

struct DownloadCheck {
    qint64 prepared = 0;    // bytes Tessel prepared for the machine (what goes on the line)
    qint64 received = 0;    // bytes the machine stored
    qint64 fill = 0;        // of those, XMODEM's Ctrl-Z fill after the program's end
    bool equal = false;     // the machine holds exactly the prepared program
};

// XMODEM sends whole blocks, so the receiver stores the program followed by Ctrl-Z fill up to
// the block's end; with `xmodem` that fill is not counted as a difference.
DownloadCheck CompareDownload(const QByteArray& prepared, const QByteArray& received, bool xmodem);

struct UploadCheck {
    qint64 punched = 0;     // bytes of the program the machine punched
    qint64 saved = 0;       // bytes of the file Tessel saved
    bool sameBlocks = false;
};

// The blocks of a program: its lines without line ends, empty lines and the tape marks
// ("%") left out, since they frame the program rather than belong to it.
QList<QByteArray> ProgramBlocks(const QByteArray& program);

// Tessel saves an upload with the machine's end of block, so the check is block by block.
UploadCheck CompareUpload(const QByteArray& punched, const QByteArray& saved);

// One line about how a machine is set up: "ASCII, Xon/Xoff, COM1 at 9600 baud, ...".
QString DescribeMachine(const MachineConfig& machine);

} // namespace tessel::demo
