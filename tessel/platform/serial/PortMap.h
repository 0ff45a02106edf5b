#pragma once
// The port map: which device each of COM 1 ... COM 9 opens.
//
// A text file beside the configuration file, named like it with the extension ".ports",
// holding lines "COM<n>=<device>" for n from 1 to 9 (e.g. COM1=/dev/ttyUSB0). Blank lines
// and lines starting with '#' or ';' are notes; any other line is ignored, and
// IgnoredPortMapLines names it so the operator can mend it. A port the map does not name
// opens /dev/ttyS<n-1>. Only a regular file is read.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tessel {

// The port numbers there are.
constexpr int kFirstComNumber = 1;
constexpr int kLastComNumber = 9;

// The map file that belongs to a text configuration file: same folder and name, ".ports".
QString PortMapPathFor(const QString& configPath);

// COM number -> device, as read from the file; an unreadable or missing file gives none.
QMap<int, QString> ReadPortMap(const QString& mapPath);

// The lines the map ignores, each as "line <n>: <text>" (e.g. "line 3: COM10=/dev/ttyUSB0").
QStringList IgnoredPortMapLines(const QString& mapPath);

// The device for a port number: the map's entry, else /dev/ttyS<n-1>.
QString PortDevice(const QString& mapPath, int comNumber);
// The device a port opens when the map does not name it: /dev/ttyS<n-1>.
QString DefaultPortDevice(int comNumber);
// True when the map has a line for this port.
bool PortMapNames(const QString& mapPath, int comNumber);

// Changes to the map, by COM number: the device the port is to open, or an empty text to
// take its entry out (the port then opens its default device again).
using PortMapChanges = QMap<int, QString>;

// Makes the changes and keeps the rest of the file byte for byte: a port's deciding line
// (the last one naming it) is replaced, or a line is added at the end in the file's own
// line-end style; a port taken out loses every line naming it. The file is replaced only
// when the new one is complete, and not at all when nothing changes. False, with the
// reason, when it cannot be written or a device name is blank or holds a line break.
bool ChangePortMap(const QString& mapPath, const PortMapChanges& changes, QString* errorText);
// One port given a device, as ChangePortMap does it.
bool SetPortMapEntry(const QString& mapPath, int comNumber, const QString& device, QString* errorText);
// The same changes on the file's bytes.
QByteArray WithPortMapEntry(const QByteArray& file, int comNumber, const QByteArray& device);
QByteArray WithoutPortMapEntry(const QByteArray& file, int comNumber);

// Writes a map (replacing the file). Returns false when it cannot be written.
[[nodiscard]] bool WritePortMap(const QString& mapPath, const QMap<int, QString>& ports);

} // namespace tessel
