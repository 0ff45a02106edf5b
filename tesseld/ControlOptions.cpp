#include "tesseld/ControlOptions.h"

#include "tesseld/ProgramId.h"

namespace tessel {

namespace {

class Reader {
public:
    Reader(QSettings& settings, const MachineConfig& machine, QStringList& notes)
        : settings_(settings), machine_(QString::fromLatin1(machine.name)), notes_(notes) {}

    bool Flag(const char* key, bool fallback)
    {
        const QString text = Text(key);
        if (text.isNull())
            return fallback;
        if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no"))
            return false;
        return Ignored(key, text, QStringLiteral("true or false"), fallback);
    }

    int Number(const char* key, int fallback, int least, int most)
    {
        const QString text = Text(key);
        if (text.isNull())
            return fallback;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < least || value > most)
            return Ignored(key, text, QStringLiteral("a number from %1 to %2").arg(least).arg(most), fallback);
        return value;
    }

    QString Text(const char* key)
    {
        const QVariant value = settings_.value(QString::fromLatin1(key));
        return value.isValid() ? value.toString().trimmed() : QString();
    }

    template <typename T>
    T Ignored(const char* key, const QString& text, const QString& wanted, T fallback)
    {
        notes_ << QStringLiteral("%1: %2=%3 is not %4; the default is used").arg(machine_, QString::fromLatin1(key), text, wanted);
        return fallback;
    }

    void Note(const QString& text) { notes_ << machine_ + QStringLiteral(": ") + text; }

private:
    QSettings& settings_;
    QString machine_;
    QStringList& notes_;
};

} // namespace

ControlOptions ReadControlOptions(QSettings& settings, const MachineConfig& machine, QStringList& notes)
{
    Reader read(settings, machine, notes);
    ControlOptions options;
    options.autoReceive = read.Flag("auto_receive", false);
    options.remoteRequest = read.Flag("remote_request", false);
    const QString prefix = read.Text("name_prefix");
    if (!prefix.isNull())
        options.naming.prefix = prefix;
    options.naming.padding = read.Number("name_padding", options.naming.padding, 0, 8);
    const QString extension = read.Text("name_extension");
    options.naming.extension = extension.isNull() ? QString::fromLatin1(machine.uploadExt) : extension;
    options.backups = read.Number("backups", options.backups, 0, 99);
    const QString number = read.Text("request_number");
    if (!number.isNull()) {
        const ProgramId id = ProgramIdOfNumberText(number);
        if (id.Found())
            options.requestNumber = id.number;
        else
            read.Ignored("request_number", number, QStringLiteral("a program number such as O9999"), 0);
    }
    options.requestDelayMs = read.Number("request_delay_ms", options.requestDelayMs, 0, 600000);
    const QString match = read.Text("request_match");
    if (match == QLatin1String("exact"))
        options.match = RequestMatch::Exact;
    else if (!match.isNull() && match != QLatin1String("number"))
        read.Ignored("request_match", match, QStringLiteral("exact or number"), 0);
    options.answerRefusals = read.Flag("answer_refusals", false);
    options.endOfFileMs = read.Number("end_of_file_ms", options.endOfFileMs, 100, 600000);
    // An XMODEM sender waits for the receiver to begin: it never starts on its own.
    if (options.Listening() && machine.IsXmodem()) {
        read.Note(QStringLiteral("transfers started at the control need the ASCII protocol; they are off"));
        options.autoReceive = false;
        options.remoteRequest = false;
    }
    return options;
}

} // namespace tessel
