#include "tessel/config/JsonRecordLines.h"

#include <algorithm>

namespace tessel {

namespace {

// Walks a JSON text token by token as far as places go: strings (with their escapes) and the
// brackets that open and close objects and arrays.
class JsonScan {
public:
    explicit JsonScan(const QByteArray& text, qsizetype from = 0) : text_(text), pos_(from) {}

    // The next bracket or string; false at the end of the text.
    bool Next()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            start_ = pos_++;
            if (c == '"') {
                ReadString();
                kind_ = String;
                return true;
            }
            if (c == '{' || c == '[') {
                kind_ = Open;
                ++depth_;
                return true;
            }
            if (c == '}' || c == ']') {
                kind_ = Close;
                --depth_;
                return true;
            }
        }
        return false;
    }

    enum Kind { String, Open, Close };
    Kind kind() const { return kind_; }
    char Bracket() const { return text_[start_]; }
    qsizetype Start() const { return start_; }
    // Depth after the token: an opening bracket counts itself.
    int Depth() const { return depth_; }
    const QByteArray& Text() const { return string_; }
    // The string just read is followed by ':' (it is a key).
    bool IsKey() const
    {
        qsizetype i = pos_;
        while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\r' || text_[i] == '\n'))
            ++i;
        return i < text_.size() && text_[i] == ':';
    }

private:
    void ReadString()
    {
        string_.clear();
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size())
                ++pos_;   // the escaped character is not the string's end; keys here have no escapes
            string_ += text_[pos_++];
        }
        ++pos_;
    }

    const QByteArray& text_;
    qsizetype pos_;
    qsizetype start_ = 0;
    int depth_ = 0;
    Kind kind_ = String;
    QByteArray string_;
};

} // namespace

int LineOfOffset(const QByteArray& text, qsizetype offset)
{
    const qsizetype end = std::min(offset, text.size());
    return 1 + static_cast<int>(QByteArrayView(text).first(std::max<qsizetype>(end, 0)).count('\n'));
}

std::vector<qsizetype> ArrayRecordOffsets(const QByteArray& text, const QString& arrayKey)
{
    std::vector<qsizetype> offsets;
    const QByteArray wanted = arrayKey.toUtf8();
    JsonScan scan(text);
    bool keySeen = false;
    int arrayDepth = -1;
    while (scan.Next()) {
        if (arrayDepth < 0) {
            if (scan.kind() == JsonScan::String && scan.Depth() == 1 && scan.IsKey())
                keySeen = scan.Text() == wanted;
            else if (keySeen && scan.kind() == JsonScan::Open && scan.Bracket() == '[' && scan.Depth() == 2)
                arrayDepth = 2;
            else if (scan.kind() == JsonScan::Open)
                keySeen = false;
            continue;
        }
        if (scan.kind() == JsonScan::Open && scan.Bracket() == '{' && scan.Depth() == arrayDepth + 1)
            offsets.push_back(scan.Start());
        if (scan.kind() == JsonScan::Close && scan.Depth() < arrayDepth)
            break;
    }
    return offsets;
}

int LineOfKey(const QByteArray& text, qsizetype recordOffset, const QString& key)
{
    const QByteArray wanted = key.toUtf8();
    JsonScan scan(text, recordOffset);
    while (scan.Next()) {
        if (scan.Depth() <= 0)
            break;   // the record closed
        if (scan.kind() == JsonScan::String && scan.Depth() == 1 && scan.IsKey() && scan.Text() == wanted)
            return LineOfOffset(text, scan.Start());
    }
    return LineOfOffset(text, recordOffset);
}

} // namespace tessel
