#include "tessel/transfer/BlockStream.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace tessel {

namespace {

// How much is read at a time: small enough that input and output stay in the cache between
// the read, the filter and the write.
constexpr qint64 kReadChunk = 128 * 1024;

// What the filter does with a byte, as bits.
constexpr std::uint8_t kKeep = 1;       // the byte stays in the block
constexpr std::uint8_t kContent = 2;    // a kept byte that makes the block not empty
constexpr std::uint8_t kSpecial = 4;    // line end or parenthesis: leave the fast loop

using ByteTable = std::array<std::uint8_t, 256>;

bool IsEmptyChar(unsigned char c)
{
    return c == '\0' || (c >= '0' && c <= '9') || c == ')' || c == 'N' || c == 'n' || c == ' '
        || c == '\r' || c == '\n';
}

// Every byte's fate, worked out once from the filter settings. Outside a comment and inside
// one (when comments stay) the rules differ only for spaces and for the parentheses.
struct FilterTables {
    ByteTable outside{};   // outside a comment
    ByteTable inside{};    // inside a comment that is kept
    ByteTable closing{};   // inside a comment that is dropped: where it stops
    ByteTable code{};      // the byte written for each kept byte
    std::uint8_t openParen = 0;  // fate of the "(" that opens a comment
    bool dropComments = false;

    explicit FilterTables(const BlockRules& rules)
    {
        const CharFilter& f = rules.filter;
        dropComments = f.comments;
        auto listed = [&](unsigned char c) { return c != '\0' && f.chars.contains(static_cast<char>(c)); };
        auto kept = [](unsigned char c) {
            return static_cast<std::uint8_t>(kKeep | (IsEmptyChar(c) ? 0 : kContent));
        };
        for (int i = 0; i < 256; ++i) {
            const auto c = static_cast<unsigned char>(i);
            const bool dropped = (f.nulls && c == '\0') || listed(c);
            outside[c] = (dropped || (f.spaces && c == ' ')) ? 0 : kept(c);
            inside[c] = dropped ? 0 : kept(c);
            code[c] = rules.outputCode ? (*rules.outputCode)[c] : c;
        }
        openParen = (f.comments || listed('(')) ? 0 : kept('(');
        for (ByteTable* t : {&outside, &inside})
            (*t)['\r'] = (*t)['\n'] = kSpecial;
        outside['('] = kSpecial;
        inside[')'] = kSpecial;
        closing['\r'] = closing['\n'] = closing[')'] = 1;
    }
};

// A malloc'd buffer: running out of memory is a result here, not an exception.
struct Buffer {
    char* data = nullptr;
    qint64 capacity = 0;

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { std::free(data); }

    bool Resize(qint64 size)
    {
        void* grown = std::realloc(data, static_cast<std::size_t>(size));
        if (grown == nullptr)
            return false;
        data = static_cast<char*>(grown);
        capacity = size;
        return true;
    }
};

// Room the input buffer keeps past its capacity: the LF added to a program without a final
// line end, and the LF that stops every scan at the end of the data.
constexpr qint64 kInputSlack = 2;

// Output the given input can produce: a block of n bytes and a line end of at least one
// byte become at most n bytes and the end of block, so the input times the length of the end
// of block (at least once), plus one byte the filter writes ahead.
qint64 OutputBound(qint64 input, qint64 endOfBlockLength)
{
    return std::max<qint64>(1, endOfBlockLength) * (input + kInputSlack) + 16;
}

class Rebuilder {
public:
    Rebuilder(const BlockRules& rules, const BlockSource& source, const BlockSink& sink)
        : rules_(rules), tables_(rules), source_(source), sink_(sink), eobLength_(rules.endOfBlock.size())
    {
    }

    StreamResult Run()
    {
        if (!in_.Resize(kReadChunk + kInputSlack) || !out_.Resize(OutputBound(kReadChunk, eobLength_)))
            return Fail(StreamStatus::OutOfMemory);
        inCapacity_ = kReadChunk;

        for (;;) {
            const StreamStatus filled = Fill();
            if (filled != StreamStatus::Done)
                return Fail(filled);
            in_.data[end_] = '\n';   // stops every scan at the end of the data

            if (out_.capacity - outLength_ < OutputBound(end_ - begin_, eobLength_) && !Flush())
                return Fail(StreamStatus::WriteFailed);
            while (begin_ < end_ && TakeBlock()) {
            }
            if (eof_ && begin_ == end_)
                break;
        }
        if (!Flush())
            return Fail(StreamStatus::WriteFailed);
        return result_;
    }

private:
    StreamResult Fail(StreamStatus status)
    {
        result_.status = status;
        return result_;
    }

    // Moves the unfinished block to the front and reads more behind it; at the end of the
    // data makes sure the last block has a line end.
    StreamStatus Fill()
    {
        if (eof_)
            return StreamStatus::Done;
        std::memmove(in_.data, in_.data + begin_, static_cast<std::size_t>(end_ - begin_));
        end_ -= begin_;
        begin_ = 0;
        if (end_ == inCapacity_) {
            // One block fills the whole buffer: make room for a longer one.
            const qint64 grown = 2 * inCapacity_;
            if (!in_.Resize(grown + kInputSlack) || !out_.Resize(OutputBound(grown, eobLength_)))
                return StreamStatus::OutOfMemory;
            inCapacity_ = grown;
        }
        const qint64 got = source_(in_.data + end_, inCapacity_ - end_);
        if (got < 0)
            return StreamStatus::ReadFailed;
        if (got > 0) {
            end_ += got;
            lastByte_ = in_.data[end_ - 1];
            return StreamStatus::Done;
        }
        eof_ = true;
        if (lastByte_ != '\r' && lastByte_ != '\n')
            in_.data[end_++] = '\n';
        return StreamStatus::Done;
    }

    bool Flush()
    {
        if (outLength_ == 0)
            return true;
        if (!sink_(out_.data, outLength_))
            return false;
        result_.bytesWritten += outLength_;
        outLength_ = 0;
        return true;
    }

    // Filters the block at begin_ into the output. False when its line end is not in the
    // buffer yet (nothing of it is kept then; it is taken again after the next read).
    bool TakeBlock()
    {
        const FilterTables& t = tables_;
        const char* p = in_.data + begin_;
        const char* const end = in_.data + end_;
        char* const start = out_.data + outLength_;
        char* o = start;
        unsigned flags = 0;

        for (;;) {
            auto c = static_cast<unsigned char>(*p);
            std::uint8_t a = t.outside[c];
            if (!(a & kSpecial)) {
                *o = static_cast<char>(t.code[c]);
                o += a & kKeep;
                flags |= a;
                ++p;
                continue;
            }
            if (c != '(')
                break;   // CR or LF

            *o = static_cast<char>(t.code[c]);
            o += t.openParen & kKeep;
            flags |= t.openParen;
            ++p;
            if (t.dropComments) {
                while (!t.closing[static_cast<unsigned char>(*p)])
                    ++p;
            } else {
                for (;;) {
                    c = static_cast<unsigned char>(*p);
                    a = t.inside[c];
                    if (a & kSpecial)
                        break;
                    *o = static_cast<char>(t.code[c]);
                    o += a & kKeep;
                    flags |= a;
                    ++p;
                }
            }
            if (*p == ')') {
                // The comment ends; its ")" goes with it when comments are dropped, else it
                // is kept like any character outside a comment.
                a = t.dropComments ? 0 : t.outside[')'];
                *o = static_cast<char>(t.code[')']);
                o += a & kKeep;
                flags |= a;
                ++p;
            }
        }

        // p is at the block's line end, or at the stop byte behind the data.
        const char* next = p + 1;
        if (p == end) {
            if (!eof_)
                return false;
            next = p;   // cannot happen: the data ends with a line end
        } else if (*p == '\r') {
            if (next == end && !eof_)
                return false;   // an LF may follow in the next read
            if (next < end && *next == '\n')
                ++next;
        }

        for (char e : rules_.endOfBlock)
            *o++ = static_cast<char>(t.code[static_cast<unsigned char>(e)]);
        ++result_.lines;
        const bool dropped = (rules_.dropEmpty && !(flags & kContent)) || result_.lines < rules_.firstLine;
        if (!dropped)
            outLength_ += o - start;
        if (rules_.blockEnded)
            rules_.blockEnded(dropped ? 0 : o - start);
        begin_ = next - in_.data;
        return true;
    }

    const BlockRules& rules_;
    const FilterTables tables_;
    const BlockSource& source_;
    const BlockSink& sink_;
    const qint64 eobLength_;
    Buffer in_;
    Buffer out_;
    qint64 inCapacity_ = 0;
    qint64 begin_ = 0;       // start of the next block in in_
    qint64 end_ = 0;         // end of the data in in_
    qint64 outLength_ = 0;   // finished blocks waiting in out_
    char lastByte_ = '\0';   // last byte read so far; NUL before anything was read
    bool eof_ = false;
    StreamResult result_;
};

} // namespace

StreamResult RebuildBlocks(const BlockRules& rules, const BlockSource& source, const BlockSink& sink)
{
    return Rebuilder(rules, source, sink).Run();
}

} // namespace tessel
