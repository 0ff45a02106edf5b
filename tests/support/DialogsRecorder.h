#pragma once
// A Dialogs service for tests: records every box and dialog asked for and answers file and
// folder dialogs from a script. It never blocks; an empty script answers "cancelled".

#include "tessel/platform/widgets/Dialogs.h"

#include <deque>
#include <vector>

namespace tessel {

class DialogsRecorder : public Dialogs {
public:
    enum class Kind { Message, Ask, Choose, OpenFile, SaveFile, PickFolder };

    struct Call {
        Kind kind = Kind::Message;
        QString text;                 // message text, or folder picker caption
        MessageIcon icon = MessageIcon::None;
        FileDialogRequest request;    // file dialogs
        QString startFolder;          // folder picker
        FolderRequest folder;         // folder picker
        QString answer;               // what was answered ("yes" or "no" to a question, the button chosen)
    };

    // Answers for the coming file and folder dialogs, in order ("" = cancel).
    std::deque<QString> answers;
    // Answers for the coming questions, in order; Yes when none is left.
    std::deque<bool> confirmations;
    // Buttons to press in the coming choices (Choose), in order; the first button when none
    // is left.
    std::deque<int> choices;
    std::vector<Call> calls;

    void Message(const QString& text, MessageIcon icon) override;
    // Answers from the event loop, as the operator would.
    void Ask(const QString& text, std::function<void(bool yes)> answer) override;
    int Choose(const QString& text, const QStringList& buttons) override;
    QString OpenFile(const FileDialogRequest& request) override;
    QString SaveFile(const FileDialogRequest& request) override;
    QString PickFolder(const FolderRequest& request) override;
    using Dialogs::PickFolder;

    // Texts of the message boxes shown so far.
    QStringList Messages() const;

private:
    QString NextAnswer();
};

} // namespace tessel
