#pragma once
// Message boxes, file dialogs and the folder picker behind one service, so that the windows
// never call a modal Qt box directly: the program uses QtDialogs, tests a DialogsRecorder
// that answers from a script and never blocks.

#include <QString>
#include <QStringList>

#include <functional>

namespace tessel {

enum class MessageIcon { None, Error };

// One open or save dialog. Filters are Qt filter forms ("NC Programs (*.nc *.NC)"); an
// extension filter should name both letter cases, the file system here tells them apart.
struct FileDialogRequest {
    QString title;
    QString directory;
    QString fileName;          // proposed name (save) or preselected file (open)
    QStringList filters;
    int filterIndex = 0;       // 0-based index into filters
    QString defaultSuffix;     // without the dot; added before the overwrite question
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool overwritePrompt = false;
};

// One folder picker. Its captions come from the window that asks, so a translated window
// gives a translated picker; empty captions keep the picker's own.
struct FolderRequest {
    QString caption;
    QString okCaption;
    QString cancelCaption;
    QString startFolder;       // where the list opens; empty: the process's current folder
};

// A Qt filter form whose extension patterns match both letter cases, since the file system
// here tells them apart and shop files come as part.nc and PART.NC alike:
// FileFilter("NC Programs", {"*.nc"}) gives "NC Programs (*.nc *.NC)". "*" stays as it is.
QString FileFilter(const QString& name, const QStringList& patterns);

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Application message box: empty caption, one OK button; waits until it is closed.
    virtual void Message(const QString& text, MessageIcon icon = MessageIcon::None) = 0;

    // A question with Yes and No (No is the default button). It does not wait: a transfer may
    // be running under it, and must not be held while the operator reads. `answer` is called
    // later, on the UI thread, with true for Yes.
    virtual void Ask(const QString& text, std::function<void(bool yes)> answer) = 0;

    // A question with a button for each of `buttons`, waiting until one is pressed; the
    // first is the default. Returns the index of the button; closing the box (Escape)
    // answers the last one, which should be the harmless choice.
    virtual int Choose(const QString& text, const QStringList& buttons) = 0;

    // The chosen path, or empty when the operator cancelled.
    virtual QString OpenFile(const FileDialogRequest& request) = 0;
    virtual QString SaveFile(const FileDialogRequest& request) = 0;

    // Folder picker: the chosen folder, or empty when cancelled.
    virtual QString PickFolder(const FolderRequest& request) = 0;
    QString PickFolder(const QString& caption, const QString& startFolder)
    {
        return PickFolder(FolderRequest{caption, QString(), QString(), startFolder});
    }
};

// The service every window uses. Until something is installed it is a QtDialogs.
Dialogs& AppDialogs();

// Installs `dialogs` (not owned) as the service; nullptr goes back to QtDialogs.
void SetAppDialogs(Dialogs* dialogs);

// Installs a service for the life of a scope (tests).
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs& dialogs) { SetAppDialogs(&dialogs); }
    ~ScopedDialogs() { SetAppDialogs(nullptr); }
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;
};

} // namespace tessel
