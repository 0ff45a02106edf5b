#include "tessel/transfer/ProgramCheck.h"

#include "tessel/transfer/BlockStream.h"
#include "tessel/transfer/DownloadPreparation.h"
#include "tessel/transfer/FileRead.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tessel {

namespace {

constexpr QByteArrayView kUtf8Bom("\xEF\xBB\xBF");
// A program number shown in a finding: enough of the block to recognise it.
constexpr qsizetype kNumberSampleLength = 24;

bool IsIso840(unsigned char c)
{
    // Upper case, digits and the signs ISO-code controls read; NUL, BS and DEL are tape
    // characters they skip. Tab, lower case and ';' are findings of their own.
    static constexpr QByteArrayView kSigns(" %()*+-./:=#[]");
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kSigns.contains(char(c)) || c == 0x00 || c == 0x08
        || c == 0x7F;
}

// Whether the block ends (blanks aside) with ';', the way a control's screen shows the end of
// a block: typed into the file it is a character, not the end of block.
bool EndsWithSemicolon(QByteArrayView block)
{
    qsizetype end = block.size();
    while (end > 0 && block[end - 1] == ' ')
        --end;
    return end > 0 && block[end - 1] == ';';
}

QByteArrayView Trimmed(QByteArrayView block)
{
    qsizetype begin = 0, end = block.size();
    while (begin < end && (block[begin] == ' ' || block[begin] == '\t'))
        ++begin;
    while (end > begin && (block[end - 1] == ' ' || block[end - 1] == '\t'))
        --end;
    return block.sliced(begin, end - begin);
}

class BlockChecker {
public:
    BlockChecker(const MachineConfig& machine, const ProgramRules& rules, const CodeTable& codeTable)
        : machine_(machine), rules_(rules), codeTable_(codeTable)
    {
        if (!rules.programNumber.isEmpty())
            numberForm_ = QRegularExpression(rules.programNumber);
        CheckEndOfBlockSetting();
    }

    void Block(QByteArrayView block)
    {
        ++result_.blocks;
        const qint64 line = result_.blocks;
        Characters(line, block);
        if (rules_.blockLimit > 0 && block.size() > rules_.blockLimit)
            Add({FindingKind::LongBlock, line, {}, block.size()});
        if (rules_.characters == ProgramCharacters::Iso840 && EndsWithSemicolon(block))
            Add({FindingKind::SemicolonEndOfBlock, line, ";", 0});
        const QByteArrayView content = Trimmed(block);
        if (content.isEmpty())
            return;
        Percents(line, content);
        ProgramNumber(line, content);
    }

    ProgramCheckResult Finish()
    {
        if (rules_.percentFrame) {
            if (lastLine_ == 0) {
                Add({FindingKind::NoPercentAtStart, std::max<qint64>(result_.blocks, 1), {}, 0});
            } else if (lastLine_ != startLine_ && pendingEndsWithPercent_) {
                AddPercents(lastLine_, pendingPercents_ - 1);
            } else {
                AddPercents(lastLine_, pendingPercents_);
                Add({FindingKind::NoPercentAtEnd, lastLine_, {}, 0});
            }
        }
        std::stable_sort(result_.findings.begin(), result_.findings.end(),
                         [](const ProgramFinding& a, const ProgramFinding& b) { return a.block < b.block; });
        return std::move(result_);
    }

private:
    void Add(ProgramFinding finding)
    {
        ++result_.findingCount;
        if (qsizetype(result_.findings.size()) < kMaxFindingsKept)
            result_.findings.push_back(std::move(finding));
    }

    void CheckEndOfBlockSetting()
    {
        // An EIA machine's blocks end in the EIA end of block whatever the setting says.
        if (machine_.IsEia())
            return;
        const EndOfBlock eob = machine_.Eob();
        const bool missesLf = rules_.blockEnd == ControlBlockEnd::Lf && eob == EndOfBlock::Cr;
        const bool missesCrLf = rules_.blockEnd == ControlBlockEnd::CrLf && eob != EndOfBlock::CrLf;
        if (missesLf || missesCrLf)
            Add({FindingKind::EndOfBlockSetting, 0, EndOfBlockSequence(eob, false), 0});
    }

    void Characters(qint64 line, QByteArrayView block)
    {
        std::array<QByteArray, 4> found;   // NotAscii, Tab, Lowercase, OutsideCharacters
        const auto note = [&](FindingKind kind, char c) {
            QByteArray& chars = found[size_t(kind)];
            if (!chars.contains(c))
                chars += c;
        };
        if (rules_.characters == ProgramCharacters::Any)
            return;
        // A ';' standing for the end of block is a finding of its own.
        const bool trailingSemicolon = rules_.characters == ProgramCharacters::Iso840 && EndsWithSemicolon(block);
        const qsizetype semicolonAt = trailingSemicolon ? block.lastIndexOf(';') : -1;
        for (qsizetype i = 0; i < block.size(); ++i) {
            const auto c = static_cast<unsigned char>(block[i]);
            if (c >= 0x80)
                note(FindingKind::NotAscii, char(c));
            else if (c == '\t')
                note(FindingKind::Tab, char(c));
            else if (rules_.characters == ProgramCharacters::Iso840 && c >= 'a' && c <= 'z')
                note(FindingKind::Lowercase, char(c));
            else if (i != semicolonAt && !Readable(c))
                note(FindingKind::OutsideCharacters, char(c));
        }
        for (FindingKind kind : {FindingKind::NotAscii, FindingKind::Tab, FindingKind::Lowercase,
                                 FindingKind::OutsideCharacters}) {
            if (!found[size_t(kind)].isEmpty())
                Add({kind, line, found[size_t(kind)], 0});
        }
    }

    bool Readable(unsigned char c) const
    {
        switch (rules_.characters) {
        case ProgramCharacters::Iso840: return IsIso840(c);
        case ProgramCharacters::Eia: return codeTable_[c] != kEiaNoCode;
        case ProgramCharacters::Ascii: return c >= 0x20 && c < 0x7F;
        case ProgramCharacters::Any: break;
        }
        return true;
    }

    // The first block holding anything starts the program: with a % when the control wants
    // one. Every other % ends the program there, but the one that ends the last block.
    void Percents(qint64 line, QByteArrayView content)
    {
        if (!rules_.percentFrame)
            return;
        if (lastLine_ == 0) {
            startLine_ = line;
            if (content.front() != '%')
                Add({FindingKind::NoPercentAtStart, line, {}, 0});
            lastLine_ = line;
            pendingPercents_ = content.count('%') - (content.front() == '%' ? 1 : 0);
            pendingEndsWithPercent_ = false;   // the start's % does not end the program
            return;
        }
        AddPercents(lastLine_, pendingPercents_);
        lastLine_ = line;
        pendingPercents_ = content.count('%');
        pendingEndsWithPercent_ = content.back() == '%';
    }

    void AddPercents(qint64 line, qsizetype count)
    {
        if (count > 0)
            Add({FindingKind::SecondPercent, line, "%", 0});
    }

    // The program's header: the first block with something in it, past the start's % line.
    void ProgramNumber(qint64 line, QByteArrayView content)
    {
        if (numberChecked_ || !numberForm_.isValid() || rules_.programNumber.isEmpty())
            return;
        // The control skips the rest of the start's % line.
        if (rules_.percentFrame && line == startLine_ && content.front() == '%')
            return;
        numberChecked_ = true;
        const QString text = QString::fromLatin1(content.data(), content.size());
        const bool taken = numberForm_.match(text, 0, QRegularExpression::NormalMatch,
                                             QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
        if (!taken)
            Add({FindingKind::ProgramNumber, line, content.first(std::min(content.size(), kNumberSampleLength)).toByteArray(), 0});
    }

    const MachineConfig& machine_;
    const ProgramRules& rules_;
    const CodeTable& codeTable_;
    QRegularExpression numberForm_;
    bool numberChecked_ = false;
    qint64 startLine_ = 0;        // the first block with content
    qint64 lastLine_ = 0;         // the last block with content so far
    qsizetype pendingPercents_ = 0;   // % in it that are not the start's
    bool pendingEndsWithPercent_ = false;
    ProgramCheckResult result_;
};

// The blocks as the machine gets them, before EIA coding: every block kept, each ended by LF.
BlockRules CheckedBlockRules(const MachineConfig& machine, const CodeTable& codeTable)
{
    BlockRules rules = DownloadBlockRules(machine, 0, codeTable);
    rules.endOfBlock = QByteArrayLiteral("\n");
    rules.outputCode = nullptr;
    rules.dropEmpty = false;
    return rules;
}

ProgramCheckResult Check(const BlockSource& source, const MachineConfig& machine, const ProgramRules& rules,
                         const CodeTable& codeTable, StreamStatus& status)
{
    BlockChecker checker(machine, rules, codeTable);
    QByteArray partial;
    const BlockSink sink = [&](const char* data, qint64 size) {
        QByteArrayView rest(data, size);
        for (qsizetype lf = rest.indexOf('\n'); lf >= 0; lf = rest.indexOf('\n')) {
            if (partial.isEmpty()) {
                checker.Block(rest.first(lf));
            } else {
                partial += rest.first(lf);
                checker.Block(partial);
                partial.clear();
            }
            rest = rest.sliced(lf + 1);
        }
        partial += rest;
        return true;
    };
    status = RebuildBlocks(CheckedBlockRules(machine, codeTable), source, sink).status;
    return checker.Finish();
}

} // namespace

ProgramCheckResult CheckProgram(const QByteArray& program, const MachineConfig& machine, const ProgramRules& rules,
                                const CodeTable& codeTable)
{
    // The download leaves out a UTF-8 byte-order mark; so does the check.
    QByteArrayView rest(program);
    if (rest.startsWith(kUtf8Bom))
        rest = rest.sliced(kUtf8Bom.size());
    const BlockSource source = [&rest](char* buffer, qint64 room) {
        const qint64 n = std::min<qint64>(room, rest.size());
        std::copy_n(rest.data(), n, buffer);
        rest = rest.sliced(n);
        return n;
    };
    StreamStatus status = StreamStatus::Done;
    return Check(source, machine, rules, codeTable, status);
}

ProgramCheckResult CheckProgramFile(const QString& path, const MachineConfig& machine, const ProgramRules& rules,
                                    const CodeTable& codeTable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ProgramCheckResult result;
        result.failure = FileFailureFromErrno(path, errno);
        return result;
    }
    bool first = true;
    int readError = 0;
    const BlockSource source = [&](char* buffer, qint64 room) -> qint64 {
        for (;;) {
            const qint64 got = ReadSome(fd, buffer, room);
            if (got < 0) {
                readError = errno;
                return -1;
            }
            const bool bom = first && got >= kUtf8Bom.size() && QByteArrayView(buffer, kUtf8Bom.size()) == kUtf8Bom;
            first = false;
            if (!bom)
                return got;
            std::memmove(buffer, buffer + kUtf8Bom.size(), size_t(got - kUtf8Bom.size()));
            if (got > kUtf8Bom.size())
                return got - kUtf8Bom.size();
            // The mark was all of this read: 0 would end the program here.
        }
    };
    StreamStatus status = StreamStatus::Done;
    ProgramCheckResult result = Check(source, machine, rules, codeTable, status);
    ::close(fd);
    if (status == StreamStatus::ReadFailed)
        result.failure = FileFailureFromErrno(path, readError);
    return result;
}

} // namespace tessel
