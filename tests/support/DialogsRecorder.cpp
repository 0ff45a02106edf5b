#include "tests/support/DialogsRecorder.h"

#include <QTimer>

namespace tessel {

QString DialogsRecorder::NextAnswer()
{
    if (answers.empty())
        return QString();
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}

void DialogsRecorder::Message(const QString& text, MessageIcon icon)
{
    Call call;
    call.kind = Kind::Message;
    call.text = text;
    call.icon = icon;
    calls.push_back(call);
}

void DialogsRecorder::Ask(const QString& text, std::function<void(bool yes)> answer)
{
    bool yes = true;
    if (!confirmations.empty()) {
        yes = confirmations.front();
        confirmations.pop_front();
    }
    Call call;
    call.kind = Kind::Ask;
    call.text = text;
    call.answer = yes ? QStringLiteral("yes") : QStringLiteral("no");
    calls.push_back(call);
    QTimer::singleShot(0, [answer = std::move(answer), yes] { answer(yes); });
}

int DialogsRecorder::Choose(const QString& text, const QStringList& buttons)
{
    int chosen = 0;
    if (!choices.empty()) {
        chosen = choices.front();
        choices.pop_front();
    }
    Call call;
    call.kind = Kind::Choose;
    call.text = text;
    call.answer = buttons.value(chosen);
    calls.push_back(call);
    return chosen;
}

QString DialogsRecorder::OpenFile(const FileDialogRequest& request)
{
    Call call;
    call.kind = Kind::OpenFile;
    call.request = request;
    call.answer = NextAnswer();
    calls.push_back(call);
    return call.answer;
}

QString DialogsRecorder::SaveFile(const FileDialogRequest& request)
{
    Call call;
    call.kind = Kind::SaveFile;
    call.request = request;
    call.answer = NextAnswer();
    calls.push_back(call);
    return call.answer;
}

QString DialogsRecorder::PickFolder(const FolderRequest& request)
{
    Call call;
    call.kind = Kind::PickFolder;
    call.text = request.caption;
    call.startFolder = request.startFolder;
    call.folder = request;
    call.answer = NextAnswer();
    calls.push_back(call);
    return call.answer;
}

QStringList DialogsRecorder::Messages() const
{
    QStringList texts;
    for (const Call& call : calls)
        if (call.kind == Kind::Message)
            texts << call.text;
    return texts;
}

} // namespace tessel
