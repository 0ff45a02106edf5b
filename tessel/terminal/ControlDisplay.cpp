#include "tessel/terminal/ControlDisplay.h"

namespace tessel {

DisplayMode DisplayModeFor(bool expandChecked, bool standardChecked)
{
    DisplayMode mode = DisplayMode::None;
    if (expandChecked)
        mode = DisplayMode::Expand;
    if (standardChecked)
        mode = DisplayMode::Standard;
    return mode;
}

MnemonicTable BuildMnemonicTable()
{
    static const char* const names[27] = {
        "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>", "<BS>",
        "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",  "<DLE>", "<DC1>",
        "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>", "<CAN>", "<EM>",  "<SUB>",
    };
    MnemonicTable table;
    for (int i = 0; i < 27; ++i)
        table[static_cast<std::size_t>(i)] = QString::fromLatin1(names[i]);
    table[32] = QStringLiteral("<SP>");
    return table;
}

QString DisplayForm(unsigned char code, DisplayMode mode, const MnemonicTable& table)
{
    switch (mode) {
    case DisplayMode::Standard:
        if (code == 0)
            return QString();
        if (code < 32)
            return QStringLiteral("^") + QLatin1Char(char(code + 64));
        if (code == 32)
            return QStringLiteral(" ");
        return QStringLiteral("_");
    case DisplayMode::Expand:
        if (code <= 32)
            return table[code];
        return QStringLiteral("<0x") + QString::number(code, 16).toUpper() + QLatin1Char('>');
    case DisplayMode::None:
        return QStringLiteral("_");
    }
    return QString();
}

QString TypedText(unsigned char code, DisplayMode mode, const MnemonicTable& table)
{
    if (code >= 33 && code <= 127)
        return QString(QLatin1Char(char(code)));
    return DisplayForm(code, mode, table);
}

QString ReceivedText(const QByteArray& bytes, DisplayMode mode, const MnemonicTable& table)
{
    QString shown;
    shown.reserve(bytes.size());
    for (const char b : bytes) {
        const auto code = static_cast<unsigned char>(b);
        if (code >= 33 && code <= 126)
            shown.append(QLatin1Char(b));
        else
            shown.append(DisplayForm(code, mode, table));
    }
    return shown;
}

QString PastedKeys(const QString& text)
{
    QString keys = text;
    keys.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    keys.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return keys;
}

} // namespace tessel
