#pragma once
// The restart assistant's row of controls over the program in the review window (tool
// buttons, as narrow as their captions, so the row fits the window's least width): go to a
// block by its sequence number, to the tool change before or after the caret, to where the
// last transfer stopped (moved back by a number of blocks), and Suggest Prefix. The row only
// holds and lays out the controls; the review window answers them.

#include <QWidget>

class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace tessel {

class RestartBar : public QWidget {
    Q_OBJECT
public:
    explicit RestartBar(QWidget* parent = nullptr);

    // The captions from the message catalogue (a language file's where it has them).
    void ApplyCaptions();
    // As high as its buttons.
    int BarHeight() const;

    // --- Controls ---
    QLineEdit* txtSequenceNumber = nullptr;
    QToolButton* cmdGoToN = nullptr;
    QToolButton* cmdPreviousTool = nullptr;
    QToolButton* cmdNextTool = nullptr;
    QToolButton* cmdLastStop = nullptr;
    QLabel* lblBlocksBack = nullptr;
    QSpinBox* spnBlocksBack = nullptr;
    QToolButton* cmdSuggestPrefix = nullptr;
};

} // namespace tessel
