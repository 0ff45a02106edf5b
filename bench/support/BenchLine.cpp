#include "BenchLine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace tessel::bench {

QByteArray SampleProgram(qint64 size)
{
    QByteArray data;
    data.reserve(size + 64);
    for (int n = 1; data.size() < size; ++n)
        data += "N" + QByteArray::number(n * 10) + " G01 X" + QByteArray::number(n % 1000) + ".25 Y-"
            + QByteArray::number(n % 97) + ".5 F300\r\n";
    return data;
}

int OpenReferenceLine(const QString& device, int baud)
{
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    tio.c_iflag |= IXON;
    ::cfsetspeed(&tio, baud == 9600 ? B9600 : B115200);
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

} // namespace tessel::bench
