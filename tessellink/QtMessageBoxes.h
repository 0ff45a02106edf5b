#pragma once
// The message box on the desktop. The launcher has no window of its own, so the
// application object is made only when a box is to be shown.

#include "tessellink/MessageBoxes.h"

namespace tessellink {

class QtMessageBoxes : public MessageBoxes {
public:
    QtMessageBoxes(int& argc, char** argv);

    // Without any display to show it on, the text goes to standard error instead.
    void Exclamation(const QString& caption, const QString& text) override;

private:
    int& argc;
    char** argv;
};

} // namespace tessellink
