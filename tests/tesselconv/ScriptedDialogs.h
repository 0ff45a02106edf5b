#pragma once
// The converter's dialogs answered from a script: every box and dialog asked for is
// recorded, nothing ever blocks. An empty script cancels file dialogs and questions (a
// yes-or-no question gets No).

#include "tesselconv/ConversionDialogs.h"

#include <deque>
#include <vector>

class ScriptedDialogs : public tesselconv::ConversionDialogs {
public:
    enum class Kind { Message, Question, OpenFile, SaveFile };
    struct Call {
        Kind kind = Kind::Message;
        QString text;
        tesselconv::BoxIcon icon = tesselconv::BoxIcon::None;
        tesselconv::FileRequest request;
    };

    std::deque<QString> files;                   // answers of the file dialogs ("" = cancel)
    std::deque<tesselconv::BoxAnswer> answers;   // answers of the questions
    std::vector<Call> calls;

    void Message(const QString& text, tesselconv::BoxIcon icon) override
    {
        calls.push_back({Kind::Message, text, icon, {}});
    }
    tesselconv::BoxAnswer AskYesNoCancel(const QString& text) override
    {
        return Ask(text, tesselconv::BoxAnswer::Cancel);
    }
    tesselconv::BoxAnswer AskYesNo(const QString& text) override { return Ask(text, tesselconv::BoxAnswer::No); }
    QString OpenFile(const tesselconv::FileRequest& request) override
    {
        calls.push_back({Kind::OpenFile, {}, tesselconv::BoxIcon::None, request});
        return NextFile();
    }
    QString SaveFile(const tesselconv::FileRequest& request) override
    {
        calls.push_back({Kind::SaveFile, {}, tesselconv::BoxIcon::None, request});
        return NextFile();
    }

    int Count(Kind kind) const
    {
        int n = 0;
        for (const Call& call : calls)
            n += call.kind == kind;
        return n;
    }

private:
    tesselconv::BoxAnswer Ask(const QString& text, tesselconv::BoxAnswer unscripted)
    {
        calls.push_back({Kind::Question, text, tesselconv::BoxIcon::None, {}});
        if (answers.empty())
            return unscripted;
        const tesselconv::BoxAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString NextFile()
    {
        if (files.empty())
            return QString();
        const QString file = files.front();
        files.pop_front();
        return file;
    }
};
