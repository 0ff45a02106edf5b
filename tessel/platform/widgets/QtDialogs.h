/*
 * Dialogs is served by Qt's own widgets, each call opening one box or dialog on the active window.
 */
#pragma once
// The Dialogs service on Qt's own boxes and dialogs.

#include "tessel/platform/widgets/Dialogs.h"

namespace tessel {

class QtDialogs : public Dialogs {
public:
    void Message(const QString& text, MessageIcon icon) override;
    void Ask(const QString& text, std::function<void(bool yes)> answer) override;
    int Choose(const QString& text, const QStringList& buttons) override;
    QString OpenFile(const FileDialogRequest& request) override;
    QString SaveFile(const FileDialogRequest& request) override;
    // The using line after this keeps the base class's other PickFolder overloads visible, which
    // this override would otherwise hide.
    QString PickFolder(const FolderRequest& request) override;
    using Dialogs::PickFolder;
};

} // namespace tessel
