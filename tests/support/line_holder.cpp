// Holds a line as Tessel's programs do (their lock, then exclusive use) under the process name
// it is given, until its standard input ends: the other program of the tests of a refused port.
//   line_holder <device> <process name>
// Prints "held <pid>" once it holds the line, or "refused: <reason>".

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: line_holder <device> <process name>\n");
        return 2;
    }
    // The name the system lists the process by, as a program of that name would have.
    ::prctl(PR_SET_NAME, argv[2]);
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::printf("refused: %s\n", std::strerror(errno));
        return 1;
    }
    const bool exclusive = ::ioctl(fd, TIOCEXCL) == 0;   // a plain file has no exclusive use
    std::printf("held %d\n", int(::getpid()));
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    // The test's pseudo-terminal stays open after us: leave it as it was for the next opener.
    if (exclusive)
        ::ioctl(fd, TIOCNXCL);
    return 0;
}
