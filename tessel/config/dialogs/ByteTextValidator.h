#pragma once
// Keeps an edit to characters that are one byte each (U+0000-U+00FF): the machine's
// strings and extensions are stored as bytes, and a character beyond Latin-1 would have
// no byte to become. (Folders are file names and take any character.)

#include <QValidator>

namespace tessel {

class ByteTextValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace tessel
