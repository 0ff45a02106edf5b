#include "tessel/review/ProgramText.h"

#include "tessel/platform/system/TerminationRequest.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessel {

namespace {

// Latin-1 letters in one case: A-Z and the accented capitals 0xC0-0xDE (but 0xD7, the
// multiplication sign) fold to their small forms.
const std::array<unsigned char, 256>& FoldTable()
{
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const bool capital = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
            t[static_cast<size_t>(c)] = static_cast<unsigned char>(capital ? c + 32 : c);
        }
        return t;
    }();
    return table;
}

// Reads the whole file; false with errno on failure, and with EINTR when Tessel is asked
// to end meanwhile (a program of gigabytes takes seconds).
bool ReadWhole(int fd, qint64 sizeHint, QByteArray& into)
{
    into.clear();
    into.reserve(sizeHint + 1);
    constexpr qint64 kPiece = 1 << 20;
    for (;;) {
        if (TerminationRequested()) {
            errno = EINTR;
            return false;
        }
        const qint64 kept = into.size();
        into.resize(kept + kPiece);
        const ssize_t got = ::read(fd, into.data() + kept, static_cast<size_t>(kPiece));
        if (got < 0 && errno == EINTR) {
            into.resize(kept);
            continue;
        }
        into.resize(kept + std::max<ssize_t>(got, 0));
        if (got < 0)
            return false;
        if (got == 0)
            return true;
    }
}

// A program is held whole, with its line index beside it: a file larger than half of this
// computer's memory cannot be shown, and asking for it would end the program.
qint64 LargestProgram()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize / 2 : std::numeric_limits<qint64>::max();
}

} // namespace

bool ProgramText::Load(const QString& path)
{
    failure = {};
    SetBytes({});
    auto fail = [&](int error) {
        failure = FileFailureFromErrno(path, error);
        SetBytes({});
        return false;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return fail(errno);
    if (S_ISDIR(info.st_mode))
        return fail(EISDIR);
    if (!S_ISREG(info.st_mode))
        return fail(EINVAL);
    if (info.st_size > LargestProgram())
        return fail(ENOMEM);
    // The line index of a program of short lines may still not fit: refused the same way.
    try {
        QByteArray read;
        if (!ReadWhole(fd, info.st_size, read))
            return fail(errno);
        SetBytes(std::move(read));
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    // The index stops early when Tessel is asked to end.
    if (TerminationRequested())
        return fail(EINTR);
    return true;
}

void ProgramText::SetBytes(QByteArray newBytes)
{
    bytes = std::move(newBytes);
    IndexLines();
}

void ProgramText::IndexLines()
{
    lineStarts.clear();
    lineStarts.push_back(0);
    longestLine = 0;
    const char* const begin = bytes.constData();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    // The next CR and the next LF, each looked for again only once the lines have passed it:
    // a program that ends its blocks with one kind alone is still read once, not once a line.
    const char* nextCr = nullptr;
    const char* nextLf = nullptr;
    const auto next = [&](char c, const char*& found) {
        if (!found || found < p) {
            const void* at = std::memchr(p, c, static_cast<size_t>(end - p));
            found = at ? static_cast<const char*>(at) : end;
        }
        return found;
    };
    constexpr size_t kLinesBetweenLooks = 1 << 16;
    while (p < end) {
        if (lineStarts.size() % kLinesBetweenLooks == 0 && TerminationRequested())
            break;
        const char* lineEnd = std::min(next('\r', nextCr), next('\n', nextLf));
        if (lineEnd == end) {
            longestLine = std::max<qint64>(longestLine, end - p);
            break;
        }
        longestLine = std::max<qint64>(longestLine, lineEnd - p);
        p = lineEnd + 1;
        if (*lineEnd == '\r' && p < end && *p == '\n')
            ++p;
        lineStarts.push_back(p - begin);
    }
}

qint64 ProgramText::LineLength(qint64 line) const
{
    const qint64 start = LineStart(line);
    if (line + 1 >= LineCount())
        return bytes.size() - start;
    // Every line but the last ends in LF, CR, or CR LF.
    qint64 end = LineStart(line + 1) - 1;
    if (bytes.at(end) == '\n' && end > start && bytes.at(end - 1) == '\r')
        --end;
    return end - start;
}

qint64 ProgramText::LineOf(qint64 offset) const
{
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    return static_cast<qint64>(after - lineStarts.begin()) - 1;
}

qint64 ProgramText::Find(const QByteArray& wanted, qint64 from) const
{
    const qint64 m = wanted.size();
    const qint64 n = bytes.size();
    if (m == 0 || from < 0 || from + m > n)
        return -1;
    // Horspool's search on folded bytes: on a mismatch, jump by how far the byte under the
    // pattern's last place stands from the pattern's end.
    const auto& fold = FoldTable();
    const auto folded = [&fold](char c) { return fold[static_cast<unsigned char>(c)]; };
    QByteArray pattern(m, Qt::Uninitialized);
    for (qint64 i = 0; i < m; ++i)
        pattern[i] = static_cast<char>(folded(wanted.at(i)));
    std::array<qint64, 256> skip;
    skip.fill(m);
    for (qint64 i = 0; i + 1 < m; ++i)
        skip[static_cast<unsigned char>(pattern.at(i))] = m - 1 - i;
    const char* const text = bytes.constData();
    const unsigned char last = static_cast<unsigned char>(pattern.at(m - 1));
    for (qint64 pos = from; pos + m <= n;) {
        const unsigned char tail = folded(text[pos + m - 1]);
        if (tail == last) {
            qint64 i = 0;
            while (i + 1 < m && folded(text[pos + i]) == static_cast<unsigned char>(pattern.at(i)))
                ++i;
            if (i + 1 >= m)
                return pos;
        }
        pos += skip[tail];
    }
    return -1;
}

} // namespace tessel
