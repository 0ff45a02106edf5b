#pragma once
// The terminal's log: what went over the line, in the line's order, with an entry each time
// the port opens and closes. It lives in the private temporary folder for the life of the
// terminal window, across Close Port and Open Port, and the log viewer shows it at the end.
// Writes go straight to the file, so a disk that fills is noticed at the write it refuses.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QString>

namespace tessel {

// The date and time as the log shows them: the locale's short date, a blank, its long time.
QString LogTimeStamp(const QDateTime& when, const QLocale& locale = QLocale());

// The line settings named in an opening entry; parity and handshaking as their list items show.
struct LoggedLineSettings {
    int port = 0;
    int speed = 0;
    int dataBits = 0;
    int stopBits = 0;
    QString parity;
    QString handshaking;
};

// Entries as they go into the file. Labels come from the language file where it has them.
QByteArray OpeningEntry(const QString& stamp, const LoggedLineSettings& line);
QByteArray ClosingEntry(const QString& stamp);
// A change of direction: a line break, then the marker.
QByteArray MarkerEntry(const QString& marker);
// Shown text as it goes into the file.
QByteArray LogText(const QString& shown);

class TerminalLog {
public:
    ~TerminalLog();

    // Makes a new empty file named log... in the private temporary folder and opens it.
    // False when it cannot be made: the terminal then goes on without a log.
    bool Create();
    bool IsOpen() const { return file_.isOpen(); }
    QString Path() const { return path_; }

    // Appends to the open file. A failed write is remembered with the system's reason, and
    // the terminal goes on: the viewer then says the log is incomplete.
    void Write(const QByteArray& bytes);
    bool WriteFailed() const { return !failure_.isEmpty(); }
    QString Failure() const { return failure_; }

    // Closes the file (it stays on disk); Remove() deletes it.
    void Close();
    void Remove();

private:
    QString path_;
    QFile file_;
    QString failure_;
};

} // namespace tessel
