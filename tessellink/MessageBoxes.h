#pragma once
// The launcher's one message box, behind a seam so tests record it instead of blocking.

#include <QString>

namespace tessellink {

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // A box with `caption`, `text`, one OK button and the exclamation icon; returns when the
    // user has closed it.
    virtual void Exclamation(const QString& caption, const QString& text) = 0;
};

} // namespace tessellink
