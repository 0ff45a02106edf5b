#pragma once
// An NC program as the review window shows it: the file's bytes and where each line starts.
// Lines end at CR, LF or CR LF, exactly where the download cuts its blocks, so line n here is
// block n of the download. Qt Core only; no text layout, so a program of a hundred
// megabytes is ready as soon as it is read and its line ends are counted.

#include "tessel/transfer/FileFailure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace tessel {

class ProgramText {
public:
    // Reads the program at `path`, replacing what was held. False, with the reason in
    // Failure(), when it cannot be read; the text is then empty.
    bool Load(const QString& path);
    // The same on bytes already in memory.
    void SetBytes(QByteArray bytes);
    const FileFailure& Failure() const { return failure; }

    const QByteArray& Bytes() const { return bytes; }
    qint64 Size() const { return bytes.size(); }
    // Lines, counted as a text view counts them: a last line end opens one more, empty line.
    qint64 LineCount() const { return static_cast<qint64>(lineStarts.size()); }
    // Characters of the longest line, line ends not counted.
    qint64 LongestLine() const { return longestLine; }

    // Line `line` (from 0): its first byte and its length without the line end.
    qint64 LineStart(qint64 line) const { return lineStarts[static_cast<size_t>(line)]; }
    qint64 LineLength(qint64 line) const;
    QByteArray Line(qint64 line) const { return bytes.mid(LineStart(line), LineLength(line)); }
    // The same without a copy, valid while the text stays as it is.
    QByteArrayView LineView(qint64 line) const
    {
        return QByteArrayView(bytes).sliced(LineStart(line), LineLength(line));
    }
    // The line (from 0) that holds byte `offset`; an offset on a line end belongs to its line.
    qint64 LineOf(qint64 offset) const;

    // The next place at or after `from` where `wanted` stands, letters matched in either case
    // (Latin-1); -1 when there is none. Never wraps to the start.
    qint64 Find(const QByteArray& wanted, qint64 from) const;

private:
    void IndexLines();

    QByteArray bytes;
    std::vector<qint64> lineStarts{0};
    qint64 longestLine = 0;
    FileFailure failure;
};

} // namespace tessel
