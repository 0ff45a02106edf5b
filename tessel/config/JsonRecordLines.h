#pragma once
// Where things stand in a JSON text, for messages that name a line: Qt's JSON reader gives an
// offset for a syntax error and no place at all for a value. Only the text is scanned; it is
// expected to be JSON that parsed.

#include <QByteArray>
#include <QString>

#include <vector>

namespace tessel {

// Line (from 1) of byte `offset`.
int LineOfOffset(const QByteArray& text, qsizetype offset);

// Offsets of the objects in the array that is the value of the top-level key `arrayKey`,
// in order; their "{".
std::vector<qsizetype> ArrayRecordOffsets(const QByteArray& text, const QString& arrayKey);

// Line of the key `key` inside the object that opens at `recordOffset`; the record's own line
// when the key is not among its members.
int LineOfKey(const QByteArray& text, qsizetype recordOffset, const QString& key);

} // namespace tessel
