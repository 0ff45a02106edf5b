#pragma once
// Another program holding a line as Tessel's programs do (their lock and exclusive use), under
// the process name the test gives it: "tesseld" stands in for the service, "tessel" for the
// window. It holds the line from the constructor until it is destroyed.

#include <QProcess>
#include <QString>

namespace tessel::test {

class LineHolder {
public:
    LineHolder(const QString& device, const QString& processName);
    ~LineHolder();   // lets the line go and waits for the program to end
    LineHolder(const LineHolder&) = delete;
    LineHolder& operator=(const LineHolder&) = delete;

    bool Ok() const { return pid_ > 0; }   // it holds the line
    QString Error() const { return error_; }
    qint64 Pid() const { return pid_; }

private:
    QProcess process_;
    qint64 pid_ = 0;
    QString error_;
};

} // namespace tessel::test
