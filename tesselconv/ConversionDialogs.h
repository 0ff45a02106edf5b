#pragma once
// The boxes and file dialogs of the converter behind one small interface, so the window
// never calls a modal Qt box itself: the program uses QtConversionDialogs, tests answer
// from a script and never block.

#include <QString>
#include <QStringList>

namespace tesselconv {

enum class BoxIcon { None, Error };
enum class BoxAnswer { Yes, No, Cancel };

// One open or save dialog. Filters are Qt filter forms ("Tessel32 cfg files (*.cfg *.CFG)").
struct FileRequest {
    QString title;
    QString directory;       // empty: the dialog's own choice
    QString fileName;        // proposed name
    QStringList filters;
    QString defaultSuffix;   // without the dot
    bool fileMustExist = false;
};

class ConversionDialogs {
public:
    virtual ~ConversionDialogs() = default;

    // Empty caption, one OK button; returns when it is closed.
    virtual void Message(const QString& text, BoxIcon icon) = 0;
    // Empty caption, question icon, Yes / No / Cancel with No the default button.
    virtual BoxAnswer AskYesNoCancel(const QString& text) = 0;
    // Empty caption, question icon, Yes / No with Yes the default button.
    virtual BoxAnswer AskYesNo(const QString& text) = 0;
    // The chosen path, or empty when the user cancelled.
    virtual QString OpenFile(const FileRequest& request) = 0;
    virtual QString SaveFile(const FileRequest& request) = 0;
};

// The real boxes and dialogs, parented to the active window.
class QtConversionDialogs : public ConversionDialogs {
public:
    void Message(const QString& text, BoxIcon icon) override;
    BoxAnswer AskYesNoCancel(const QString& text) override;
    BoxAnswer AskYesNo(const QString& text) override;
    QString OpenFile(const FileRequest& request) override;
    QString SaveFile(const FileRequest& request) override;
};

} // namespace tesselconv
