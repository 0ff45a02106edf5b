#pragma once
// A private X display for a test: an Xvfb server of its own on a free display number,
// told through -displayfd, and stopped when the test ends.

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace tessellink::test {

class XvfbDisplay {
public:
    // Starts the server with one screen of `screen` ("<width>x<height>x<depth>") and waits
    // (generously) until it accepts clients.
    explicit XvfbDisplay(const QByteArray& screen = "640x480x24");
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Xvfb's program file, or empty when it is not installed.
    static QString Program();

    bool Started() const { return !name.isEmpty(); }
    QString Error() const { return error; }

    // ":<n>", as in DISPLAY.
    QByteArray Name() const { return name; }

private:
    pid_t pid = -1;
    QByteArray name;
    QString error;
};

} // namespace tessellink::test
