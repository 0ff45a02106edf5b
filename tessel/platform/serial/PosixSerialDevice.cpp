#include "tessel/platform/serial/PosixSerialDevice.h"

#include "tessel/platform/serial/LineWait.h"
#include "tessel/platform/serial/OpenErrors.h"
#include "tessel/platform/serial/PortHolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tessel {

namespace {

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

speed_t StandardSpeed(int baud)
{
    switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
    }
}

// 0 for a number of data bits the line cannot take.
tcflag_t DataBitsFlag(int bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    case 8: return CS8;
    default: return 0;
    }
}

// The slave side of a pseudo-terminal (the Unix 98 majors, and the old BSD ones).
bool IsPseudoTerminal(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    const unsigned int kind = major(info.st_rdev);
    constexpr unsigned int kFirstUnix98Slave = 136, kLastUnix98Slave = 143, kBsdSlave = 3;
    return (kind >= kFirstUnix98Slave && kind <= kLastUnix98Slave) || kind == kBsdSlave;
}

} // namespace

int PosixSerialDevice::ApplyTo(int fd, const LineSettings& settings) const
{
    // A frame the line cannot take is refused, never changed into one it can.
    const bool frameUsable = DataBitsFlag(settings.dataBits) != 0 && (settings.stopBits == 1 || settings.stopBits == 2)
        && settings.parity >= 0 && settings.parity <= 2 && settings.baud > 0;
    if (!frameUsable)
        return EINVAL;
    // Composed from what the device had when we opened it, so that every application of the
    // record gives the same terminal settings whatever was changed before.
    termios tio = original_;
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
    tio.c_iflag |= IGNBRK;   // a break is counted, never turned into a NUL in the data
    tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS | HUPCL);
    tio.c_cflag |= CLOCAL | CREAD | DataBitsFlag(settings.dataBits);
    if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (settings.parity == 1)
        tio.c_cflag |= PARENB | PARODD;
    else if (settings.parity == 2)
        tio.c_cflag |= PARENB;
    if (settings.hardwareFlow)
        tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = StandardSpeed(settings.baud);
    termios now{};
    if (speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    } else if (::tcgetattr(fd, &now) == 0) {
        // The rate the line runs at stays until the kernel's own call below sets the new one:
        // a record applied again while open never puts a live line on another speed.
        tio.c_cflag = (tio.c_cflag & ~tcflag_t(CBAUD | CIBAUD)) | (now.c_cflag & (CBAUD | CIBAUD));
    }
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return errno;
    if (speed == B0)
        return SetArbitrarySpeed(fd, settings.baud);
    return 0;
}

PosixSerialDevice::~PosixSerialDevice() { Close(); }

PortOpenError PosixSerialDevice::Open(const QString& path, const LineSettings& settings, QString& reason)
{
    Close();
    holder_.reset();
    if (settings.baud <= 0) {
        reason = SystemText(EINVAL);
        return PortOpenError::Other;
    }
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking so that opening never waits for a carrier.
    int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const PortOpenError row = ClassifyOpenErrno(error);
        reason = row == PortOpenError::NotASerialDevice ? NotASerialDeviceText() : SystemText(error);
        // Another program opened it exclusively (as we do): its lock tells which one.
        if (error == EBUSY)
            holder_ = FindFlockHolder(path);
        return row;
    }
    auto fail = [&](int error, PortOpenError row) {
        reason = SystemText(error);
        ::close(fd);
        return row;
    };
    if (!::isatty(fd)) {
        ::close(fd);
        reason = NotASerialDeviceText();
        return PortOpenError::NotASerialDevice;
    }
    // Another program's lock (or ours from another open) means the line is taken.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK)
            return fail(error, PortOpenError::Other);
        holder_ = FindFlockHolder(fd);
        return fail(error, PortOpenError::InUse);
    }
    ::ioctl(fd, TIOCEXCL);   // later opens by others fail with EBUSY; not every driver has it

    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        return fail(error, ClassifyOpenErrno(error));
    }
    original_ = tio;
    if (const int error = ApplyTo(fd, settings))
        return fail(error, PortOpenError::Other);
    // Ask the driver to pass a received Xoff on at once rather than after its latency timer.
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags |= ASYNC_LOW_LATENCY;
        ::ioctl(fd, TIOCSSERIAL, &serial);
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    int status = 0;
    noModemLines_ = ::ioctl(fd, TIOCMGET, &status) != 0 || IsPseudoTerminal(fd);
    ::ioctl(fd, TIOCMBIS, &lines);
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    return PortOpenError::None;
}

void PosixSerialDevice::Close()
{
    if (fd_ < 0)
        return;
    // Output still queued would make close() wait for the line (up to half a minute
    // on a port held by Xoff or CTS); drop it first.
    ::tcflush(fd_, TCIOFLUSH);
    ::tcsetattr(fd_, TCSANOW, &original_);
    ::tcflush(fd_, TCIOFLUSH);
    // Exclusive use belongs to the line, not to our descriptor: a far end that stays open (a
    // port redirector, the simulated machine) would keep every later open out.
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

unsigned PosixSerialDevice::Wait(int wakeFd, bool wantRead, int64_t timeoutNs)
{
    return WaitResultOf(WaitOnLine(fd_, static_cast<short>(wantRead ? POLLIN : 0), wakeFd, timeoutNs));
}

int PosixSerialDevice::Read(char* buffer, int maxLength)
{
    const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(maxLength));
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return -1;
}

int PosixSerialDevice::Write(const char* data, int length)
{
    const ssize_t n = ::write(fd_, data, static_cast<size_t>(length));
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return -1;
}

int PosixSerialDevice::PendingOutput()
{
    int count = 0;
    if (::ioctl(fd_, TIOCOUTQ, &count) != 0)
        return 0;
    return count;
}

void PosixSerialDevice::DiscardOutput() { ::tcflush(fd_, TCOFLUSH); }

void PosixSerialDevice::DiscardInput() { ::tcflush(fd_, TCIFLUSH); }

unsigned PosixSerialDevice::ModemStatus()
{
    if (noModemLines_)
        return ModemLine::CTS | ModemLine::DSR | ModemLine::DCD;
    int status = 0;
    if (::ioctl(fd_, TIOCMGET, &status) != 0)
        return 0;
    unsigned lines = 0;
    if (status & TIOCM_CTS) lines |= ModemLine::CTS;
    if (status & TIOCM_DSR) lines |= ModemLine::DSR;
    if (status & TIOCM_RI) lines |= ModemLine::RI;
    if (status & TIOCM_CD) lines |= ModemLine::DCD;
    return lines;
}

void PosixSerialDevice::SetRTS(bool on)
{
    int bit = TIOCM_RTS;
    ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

void PosixSerialDevice::SetDTR(bool on)
{
    int bit = TIOCM_DTR;
    ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
}

bool PosixSerialDevice::Apply(const LineSettings& settings)
{
    return fd_ >= 0 && ApplyTo(fd_, settings) == 0;
}

bool PosixSerialDevice::ReadLineErrors(LineErrorCounts& counts)
{
    serial_icounter_struct icount{};
    if (::ioctl(fd_, TIOCGICOUNT, &icount) != 0)
        return false;
    counts.overrun = static_cast<uint64_t>(icount.overrun);
    counts.parity = static_cast<uint64_t>(icount.parity);
    counts.framing = static_cast<uint64_t>(icount.frame);
    counts.breaks = static_cast<uint64_t>(icount.brk);
    counts.bufferOverrun = static_cast<uint64_t>(icount.buf_overrun);
    return true;
}

} // namespace tessel
