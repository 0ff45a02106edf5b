#include "tesseld/ControlStarts.h"

#include "tessel/config/FolderText.h"
#include "tessel/history/FileDigest.h"
#include "tessel/history/TransferHistory.h"
#include "tessel/platform/system/TempFolder.h"
#include "tesseld/ControlRequest.h"
#include "tesseld/LastDownload.h"
#include "tesseld/NumberedBackup.h"
#include "tesseld/ProgramId.h"
#include "tesseld/ProgramList.h"
#include "tesseld/QueuedProgram.h"
#include "tesseld/ReceivedName.h"
#include "tesseld/RequestAnswer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tessel {

namespace {

// The opening lines that name the program lie within this much of the tape.
constexpr qint64 kOpeningBytes = 4096;
// A request is a short program: what lies beyond this is not read.
constexpr qint64 kMostRequestBytes = 64 * 1024;
// The API shows this many of the latest events.
constexpr size_t kEventsKept = 20;
// The download of the last program is waited for this long in the history before comparing.
constexpr int kHistoryWaitMs = 5000;

QByteArray ReadStart(const QString& path, qint64 most)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(most) : QByteArray();
}

// A line that made a few bytes of noise (a control switched on, a cable plugged in) sent no
// program: nothing a program is written with came.
bool HoldsProgramText(const QByteArray& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

} // namespace

ControlStarts::ControlStarts(const MachineConfig& machine, const ControlOptions& options, TransferHistory* history,
                             Hooks hooks, QObject* parent)
    : QObject(parent), machine_(machine), options_(options), history_(history), hooks_(std::move(hooks))
{
    delay_.setSingleShot(true);
    delay_.setTimerType(Qt::PreciseTimer);
    connect(&delay_, &QTimer::timeout, this, &ControlStarts::SendNext);
}

ControlStarts::~ControlStarts()
{
    Stop();
}

QString ControlStarts::NewStagingPath() const
{
    const QString folder = FolderPath(machine_.uploadDir);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    return QDir(folder).filePath(QStringLiteral(".received-%1.tmp").arg(stamp));
}

ReceivedFromControl ControlStarts::Received(const QString& staged)
{
    if (!QFileInfo(staged).isFile())
        return {{}, TransferOutcome::NotSaved, QStringLiteral("Nothing was saved")};
    const QByteArray opening = ReadStart(staged, kOpeningBytes);
    if (!HoldsProgramText(opening)) {
        QFile::remove(staged);
        hooks_.log(QStringLiteral("from the control: line noise, not kept"));
        return {{}, TransferOutcome::NotSaved, QStringLiteral("Line noise, not kept")};
    }
    const ProgramId id = FindProgramId(opening);
    if (options_.remoteRequest && id.number == options_.requestNumber)
        return ReadRequest(staged);
    return KeepProgram(staged, id);
}

ReceivedFromControl ControlStarts::KeepProgram(const QString& staged, const ProgramId& id)
{
    const QString name = ReceivedFileName(id, options_.naming, QString::fromLatin1(machine_.name),
                                          QDateTime::currentDateTime());
    const QString target = QDir(QFileInfo(staged).absolutePath()).filePath(name);

    // What came back against what last went out; the history's row of it is waited for.
    std::optional<bool> differs;
    if (history_ && id.Found()) {
        (void)history_->Flush(kHistoryWaitMs);
        // The received file is read for its digest only when there is one to compare with.
        if (const std::optional<QString> sent = LastDownloadDigest(history_->Path(), QString::fromLatin1(machine_.name), id)) {
            if (const std::optional<FileFacts> got = DigestFile(staged))
                differs = *sent != got->sha256;
        }
    }

    ControlEvent event;
    event.kind = QStringLiteral("received");
    event.program = name;
    const bool replacing = QFileInfo(target).isFile();
    const PlacedFile placed = PlaceWithBackup(staged, target, options_.backups);
    if (!placed.Ok()) {
        // Never lost: it stays where it was received.
        const QString status = QStringLiteral("Received as %1, not put in place as %2: %3")
                                   .arg(QFileInfo(staged).fileName(), name, placed.error);
        hooks_.log(QStringLiteral("from the control: ") + status);
        event.program = QFileInfo(staged).fileName();
        event.outcome = OutcomeCode(TransferOutcome::Saved);
        event.detail = status;
        AddEvent(event);
        return {{staged, QString(), differs}, TransferOutcome::Saved, status};
    }

    QStringList said{QStringLiteral("Saved as ") + name};
    if (!placed.backup.isEmpty())
        said << QStringLiteral("the file before kept as ") + QFileInfo(placed.backup).fileName();
    else if (replacing)
        said << QStringLiteral("replacing the file before");
    if (!id.Found())
        said << QStringLiteral("no program number");
    else if (!differs)
        said << QStringLiteral("no download of it to compare with");
    else
        said << (*differs ? QStringLiteral("differs from the last download") : QStringLiteral("same as the last download"));
    const QString status = said.join(QStringLiteral("; "));
    hooks_.log(QStringLiteral("from the control: ") + status);
    event.outcome = OutcomeCode(TransferOutcome::Saved);
    event.detail = status;
    event.backup = placed.backup.isEmpty() ? QString() : QFileInfo(placed.backup).fileName();
    event.differs = differs;
    AddEvent(event);
    return {{target, placed.backup, differs}, TransferOutcome::Saved, status};
}

ReceivedFromControl ControlStarts::ReadRequest(const QString& staged)
{
    const QByteArray program = ReadStart(staged, kMostRequestBytes);
    QFile::remove(staged);
    const std::vector<ProgramRequest> requests = ParseRequests(program);
    const QString folder = FolderPath(machine_.downloadDir);
    const QString extension = QString::fromLatin1(machine_.downloadExt);
    QStringList said;
    std::vector<RefusedRequest> refused;
    const auto refuse = [&](const QString& asked, const QString& reason) {
        ControlEvent event;
        event.kind = QStringLiteral("request");
        event.program = asked;
        event.outcome = QStringLiteral("refused");
        event.detail = reason;
        AddEvent(event);
        RecordRefusal(asked, reason);
        refused.push_back({asked, reason});
        said << QStringLiteral("%1 refused: %2").arg(asked, reason);
    };
    const auto accept = [&](const QString& asked, const QString& shown, const QString& path, bool ownFile) {
        ControlEvent event;
        event.kind = QStringLiteral("request");
        event.program = asked;
        event.file = shown;
        event.outcome = QStringLiteral("waiting");
        waiting_.push_back({shown, path, ownFile, AddEvent(event).serial});
        said << QStringLiteral("%1 sends %2").arg(asked, shown);
    };

    for (const ProgramRequest& request : requests) {
        if (request.dirList) {
            const QString path = WriteAnswer(QStringLiteral("DIRLIST"), DirListProgram(options_.requestNumber, ListPrograms(folder)));
            if (path.isEmpty())
                refuse(request.name, QStringLiteral("the list cannot be written"));
            else
                accept(request.name, QStringLiteral("DIRLIST"), path, true);
            continue;
        }
        const MatchedProgram match = MatchRequest(folder, request.name, options_.match, extension);
        if (match.Ok())
            accept(request.name, match.file, match.path, false);
        else
            refuse(request.name, match.refusal);
    }
    if (requests.empty())
        refuse(QStringLiteral("O") + options_.requestNumber, QStringLiteral("the request names no program"));
    if (!refused.empty() && options_.answerRefusals) {
        const QString path = WriteAnswer(QStringLiteral("REFUSED"), RefusalProgram(options_.requestNumber, refused));
        if (!path.isEmpty()) {
            ControlEvent event;
            event.kind = QStringLiteral("request");
            event.program = QStringLiteral("REFUSED");
            event.file = QStringLiteral("REFUSED");
            event.outcome = QStringLiteral("waiting");
            event.detail = QStringLiteral("why the requests were refused");
            waiting_.push_back({QStringLiteral("REFUSED"), path, true, AddEvent(event).serial});
        }
    }
    const QString status = QStringLiteral("Request O%1: %2").arg(options_.requestNumber, said.join(QStringLiteral("; ")));
    hooks_.log(QStringLiteral("from the control: ") + status);
    if (!sending_ && !waiting_.empty() && !delay_.isActive())
        delay_.start(options_.requestDelayMs);
    return {{}, TransferOutcome::NotSaved, status};
}

QString ControlStarts::WriteAnswer(const QString& title, const QByteArray& program)
{
    const QString folder = PrivateTempFolder();
    if (folder.isEmpty())
        return QString();
    // The history and the log show the file's name: it says what the answer is.
    const QString path = QDir(folder).filePath(QStringLiteral("%1-%2-%3.nc")
                                                   .arg(title, QString::fromLatin1(machine_.name).replace(QLatin1Char('/'), QLatin1Char('_')))
                                                   .arg(++nextSerial_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(program) != program.size())
        return QString();
    ownFiles_ << path;
    return path;
}

void ControlStarts::RecordRefusal(const QString& name, const QString& reason)
{
    if (!history_)
        return;
    TransferStart start;
    start.started = QDateTime::currentDateTimeUtc();
    start.machine = QString::fromLatin1(machine_.name);
    start.comNumber = machine_.port;
    start.direction = HistoryDirection::Download;
    start.protocol = QStringLiteral("ASCII");
    start.filePath = name;
    start.startedBy = StartedBy::Control;
    const quint64 handle = history_->Begin(start);
    TransferEnd end;
    end.ended = start.started;
    end.outcome = TransferOutcome::Failed;
    end.statusText = QStringLiteral("Request refused: ") + reason;
    history_->Finish(handle, end);
}

void ControlStarts::SendNext()
{
    if (stopped_ || sending_ || waiting_.empty())
        return;
    sending_ = waiting_.front();
    waiting_.pop_front();
    sendingId_ = hooks_.newId();
    if (ControlEvent* event = EventBySerial(sending_->event)) {
        event->id = sendingId_;
        event->outcome = QStringLiteral("queued");
    }
    if (hooks_.changed)
        hooks_.changed();
    hooks_.queue(QueuedProgram{sendingId_, sending_->name, sending_->path, StartedBy::Control});
}

void ControlStarts::DownloadEnded(const QueueEnd& end)
{
    if (!sending_ || end.id != sendingId_)
        return;
    if (ControlEvent* event = EventBySerial(sending_->event))
        event->outcome = OutcomeCode(end.outcome);
    if (sending_->ownFile) {
        QFile::remove(sending_->path);
        ownFiles_.removeAll(sending_->path);
    }
    sending_.reset();
    sendingId_ = 0;
    if (hooks_.changed)
        hooks_.changed();
    if (!waiting_.empty() && !stopped_)
        delay_.start(options_.requestDelayMs);
}

void ControlStarts::Stop()
{
    stopped_ = true;
    delay_.stop();
    for (const Answer& answer : waiting_) {
        if (ControlEvent* event = EventBySerial(answer.event))
            event->outcome = OutcomeCode(TransferOutcome::Reset);
    }
    waiting_.clear();
    for (const QString& path : std::as_const(ownFiles_))
        QFile::remove(path);
    ownFiles_.clear();
}

ControlEvent& ControlStarts::AddEvent(ControlEvent event)
{
    event.serial = ++nextSerial_;
    event.at = QDateTime::currentDateTimeUtc();
    events_.push_back(std::move(event));
    // An event still waiting or on its way is kept, so its outcome can still be written.
    while (events_.size() > kEventsKept) {
        const auto old = std::find_if(events_.begin(), events_.end(), [](const ControlEvent& e) {
            return e.outcome != QLatin1String("waiting") && e.outcome != QLatin1String("queued");
        });
        if (old == events_.end() || old == events_.end() - 1)
            break;
        events_.erase(old);
    }
    if (hooks_.changed)
        hooks_.changed();
    return events_.back();
}

ControlEvent* ControlStarts::EventBySerial(quint64 serial)
{
    for (ControlEvent& event : events_) {
        if (event.serial == serial)
            return &event;
    }
    return nullptr;
}

} // namespace tessel
