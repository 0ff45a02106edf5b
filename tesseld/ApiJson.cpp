#include "tesseld/ApiJson.h"

namespace tessel {

namespace {

QJsonObject EntryJson(const QueueEntry& entry)
{
    return QJsonObject{{QStringLiteral("id"), qint64(entry.id)}, {QStringLiteral("program"), entry.program}};
}

QJsonValue Optional(const std::optional<qint64>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue Optional(const std::optional<bool>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject ControlEventJson(const ControlEvent& event)
{
    QJsonObject object{
        {QStringLiteral("at"), event.at.toString(Qt::ISODate)},
        {QStringLiteral("kind"), event.kind},
        {QStringLiteral("program"), event.program},
        {QStringLiteral("outcome"), event.outcome},
        {QStringLiteral("detail"), event.detail},
    };
    if (event.kind == QLatin1String("request")) {
        object.insert(QStringLiteral("file"), TextOrNull(event.file));
        object.insert(QStringLiteral("id"), qint64(event.id));
    } else {
        object.insert(QStringLiteral("backup"), TextOrNull(event.backup));
        object.insert(QStringLiteral("differs"), Optional(event.differs));
    }
    return object;
}

} // namespace

QJsonObject MachineJson(int index, const QString& name, const MachineSnapshot& snapshot)
{
    QJsonArray waiting;
    for (const QueueEntry& entry : snapshot.waiting)
        waiting.append(EntryJson(entry));
    QJsonArray control;
    for (const ControlEvent& event : snapshot.control)
        control.append(ControlEventJson(event));
    QJsonValue last(QJsonValue::Null);
    if (snapshot.last)
        last = QJsonObject{{QStringLiteral("id"), qint64(snapshot.last->id)},
                           {QStringLiteral("program"), snapshot.last->program},
                           {QStringLiteral("outcome"), OutcomeCode(snapshot.last->outcome)},
                           {QStringLiteral("status"), snapshot.last->status}};
    return QJsonObject{
        {QStringLiteral("index"), index},
        {QStringLiteral("name"), name},
        {QStringLiteral("state"), LineStateCode(snapshot.state)},
        {QStringLiteral("status"), snapshot.status},
        {QStringLiteral("program"), snapshot.current.program},
        {QStringLiteral("id"), qint64(snapshot.current.id)},
        {QStringLiteral("chars"), snapshot.chars},
        {QStringLiteral("total"), snapshot.total},
        {QStringLiteral("progress"), snapshot.progress},
        {QStringLiteral("cps"), snapshot.cps},
        {QStringLiteral("queue"), waiting},
        {QStringLiteral("last"), last},
        {QStringLiteral("control"), control},
    };
}

QJsonObject HistoryRowJson(const HistoryRow& row)
{
    return QJsonObject{
        {QStringLiteral("id"), row.id},
        {QStringLiteral("started"), row.startedLocal},
        {QStringLiteral("ended"), row.endedLocal},
        {QStringLiteral("machine"), row.machine},
        {QStringLiteral("direction"), row.direction},
        {QStringLiteral("file"), row.filePath},
        {QStringLiteral("chars"), Optional(row.chars)},
        {QStringLiteral("duration_ms"), Optional(row.durationMs)},
        {QStringLiteral("cps"), Optional(row.charsPerSecond)},
        {QStringLiteral("outcome"), row.outcome},
        {QStringLiteral("status"), row.statusText},
        {QStringLiteral("started_by"), row.startedBy},
        {QStringLiteral("backup"), TextOrNull(row.backupPath)},
        {QStringLiteral("differs"), Optional(row.differsFromDownload)},
    };
}

QJsonArray ProgramsJson(const std::vector<ProgramFile>& programs)
{
    QJsonArray list;
    for (const ProgramFile& program : programs)
        list.append(QJsonObject{{QStringLiteral("name"), program.name},
                                {QStringLiteral("size"), program.size},
                                {QStringLiteral("modified"), program.modified.toString(Qt::ISODate)}});
    return list;
}

} // namespace tessel
