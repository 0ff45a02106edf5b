#pragma once
// A machine's default folders as the configuration file keeps them. A folder is a file
// name, so it is stored in the file-name encoding (UTF-8 here): any folder the system can
// show can be saved and read back, "/home/user/Części" included. Files written before kept
// one byte per character (Latin-1); such a value is not UTF-8 and is read the old way, so it
// still names the same folder. Every other text of the file stays one byte per character.

#include <QByteArray>
#include <QString>

namespace tessel {

// The folder a stored value names.
QString FolderPath(const QByteArray& stored);

// The bytes that store `folder`.
QByteArray StoredFolder(const QString& folder);

} // namespace tessel
