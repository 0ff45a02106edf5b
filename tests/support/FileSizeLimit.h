#pragma once
// A file-size limit for the life of an object: a test's stand-in for a full disk.

#include <csignal>
#include <sys/resource.h>

namespace tessel::test {

// Files larger than `bytes` cannot be written while it lives: the same failure a full disk
// gives, in the middle of the write. The signal the limit raises is ignored, as a program
// that checks its writes does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool Ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};

} // namespace tessel::test
