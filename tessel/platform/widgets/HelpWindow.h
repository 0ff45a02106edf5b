#pragma once
// The help window: shows the help file beside the program at the topic of a context number.
// One window per run; asking again brings it forward at the new topic. It opens centred on
// the window that asked, wide enough that no line of the help breaks (the screen allowing),
// in a fixed-pitch type so the help's columns line up; Esc closes it. Asked for while a modal
// dialog is open, it is usable beside that dialog.

#include "tessel/platform/widgets/HelpFile.h"

#include <QWidget>

class QListWidget;
class QPlainTextEdit;

namespace tessel {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Context 0 is the contents page (Help on Tessel...).
    static constexpr int kContents = 0;

    // Shows `helpFile` at `context`; an unknown context shows the contents page. A window
    // opened anew is centred on `over` (the main window) when given.
    static HelpWindow* Show(const QString& helpFile, int context, const QWidget* over = nullptr);

    // The open help window, or nullptr.
    static HelpWindow* Current();

    int CurrentContext() const { return currentContext; }
    QString CurrentTitle() const;
    QString CurrentText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit HelpWindow(QWidget* parent = nullptr);
    void Load(const QString& helpFile);
    // Sizes the window to its widest line and title and centres it on `over`, on its screen.
    void Place(const QWidget* over);
    // Makes the window one of `modal`'s (none: a window of its own), so the modal dialog does
    // not block it.
    void StandBy(const QWidget* modal);
    void ShowContext(int context);
    void ShowRow(int row);

    QString loadedFile;
    std::vector<HelpTopic> topics;
    int currentContext = kContents;
    QListWidget* topicList = nullptr;
    QPlainTextEdit* topicText = nullptr;
};

} // namespace tessel
