#pragma once
// ReviewWindow: the program chosen for download, read-only, with the block under the caret.
// Here the operator picks the block a restarted download begins with and writes the lines
// the machine gets ahead of it (the prefix). The window sends nothing: it writes the main
// window's prefix and change flag as its buttons are pressed and hands back the start block
// when it closes.
//
// The view draws only the lines in sight, so programs of a hundred megabytes and more open
// in about the time it takes to read them, and scroll and search freely.

#include "tessel/config/MachineConfig.h"
#include "tessel/config/ProgramRules.h"
#include "tessel/transfer/CodeTable.h"
#include "tessel/transfer/FileFailure.h"

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tessel {

class Latin1TextEdit;
class ProgramView;
class RestartBar;
struct CarryOverWarning;

class ReviewWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 574;
    static constexpr int kMinimumHeight = 333;
    static constexpr int kBottomBarHeight = 57;   // the two groups and Close
    static constexpr int kButtonHeight = 25;

    // `downloadPrefix` and `restartChanged` are the main window's: Accept Prefix and Remove
    // Prefix write them at once. `startBlock` is the block set so far (0: none).
    ReviewWindow(const QString& fileName, int startBlock, QByteArray& downloadPrefix,
                 bool& restartChanged, bool languageLoaded, QWidget* parent = nullptr);

    // Reads the program into the view. False when it cannot be read; the window is then not
    // to be shown, and LoadFailure() says why.
    bool LoadProgram();
    const FileFailure& LoadFailure() const { return loadFailure; }
    // The start block to hand back: 0 for none, else 2 or more.
    int BlockNumber() const { return blockNumber; }

    void FormShow();
    void FormResize();
    void txtReviewSelectionChange();
    void cmdSearchClick();
    void cmdSetBlockClick();
    void cmdAddPrefixClick();
    void cmdAcceptClick();
    void cmdRemoveClick();
    void cmdCloseClick();

    // --- The restart assistant (ReviewWindowRestart.cpp) ---
    // What Last Stop reads: the machine the program goes to (its name as the history has it,
    // its settings as its downloads are prepared), the history file, and the prefix the last
    // download of it sent, when that is known. Without it Last Stop is off.
    void SetRestartSource(const MachineConfig& machine, const QString& historyPath,
                          std::optional<QByteArray> sentPrefix);
    // Resume: the block where the last download stopped becomes the start block, as if set
    // there. Called after LoadProgram and before the window is shown.
    void StartAtLastStop();
    void cmdGoToNClick();
    void cmdPreviousToolClick();
    void cmdNextToolClick();
    void cmdLastStopClick();
    void cmdSuggestPrefixClick();

    // --- Controls, named as on the form ---
    ProgramView* txtReview = nullptr;
    QLabel* lblBlockWord = nullptr;
    QLabel* lblBlockNumber = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* txtSearchArg = nullptr;
    QPushButton* cmdSearch = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* cmdSetBlock = nullptr;
    QPushButton* cmdAddPrefix = nullptr;
    Latin1TextEdit* txtPrefix = nullptr;
    QPushButton* cmdAccept = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdClose = nullptr;
    // The restart assistant's row over the program, and beside the prefix what it cannot
    // carry over.
    RestartBar* restartBar = nullptr;
    QGroupBox* grpCarryOver = nullptr;
    QListWidget* lstCarryOver = nullptr;

    // --- The program check (ReviewWindowCheck.cpp): a bar of its own under the program ---
    // Offers Check Program against the machine the program goes to; without it the bar is
    // not shown.
    void OfferProgramCheck(const MachineConfig& machine, const ProgramRules& rules, const CodeTable& codeTable);
    // Checks the program as the view holds it, says what was found in a message box and puts
    // the caret on the first block found.
    void cmdCheckClick();
    QPushButton* cmdCheck = nullptr;
    QLabel* lblCheck = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The next match after the caret; the view takes the keyboard unless the search came
    // from Enter in the search box, where the next Enter finds the next one.
    void Search(bool viewTakesKeyboard);
    void CreateControls();
    void ApplyLanguageCaptions();
    void ShowPrefixEditor(bool visible);
    void ShowStartBlockCaption();
    // Whether the block number names a line of the program as it is now.
    bool BlockOnProgram() const;
    void CreateCheckBar();
    // Places the check bar just above `bottom`; the height it takes (0 when there is none).
    int LayOutCheckBar(int bottom);

    struct CheckSubject {
        MachineConfig machine;
        ProgramRules rules;
        CodeTable codeTable;
    };
    std::optional<CheckSubject> checkSubject;

    // The restart assistant (ReviewWindowRestart.cpp).
    void CreateRestartControls();
    // Over the top of the program view, inside its frame; after the view is placed.
    void PlaceRestartControls();
    // Beside the prefix editor while there are warnings; the editor's width is what it leaves.
    int PlaceCarryOver(int prefixHeight);
    void ShowCarryOver(const std::vector<CarryOverWarning>& warnings);
    // Enter in the sequence number box goes there, on a warning to its block; neither closes.
    bool RestartKeyPress(QObject* watched, QEvent* event);
    void GoToLine(qint64 line);
    void GoToToolChange(bool forward);
    // The line (from 0) Last Stop goes to; -1, with the operator told why, when there is none.
    qint64 LastStopLine();

    QString fileName;
    int blockNumber = 0;
    QByteArray& downloadPrefix;
    bool& restartChanged;
    bool languageLoaded = false;
    bool shown = false;
    QString alternateStartText;
    QString noneText;
    FileFailure loadFailure;
    std::optional<MachineConfig> restartMachine;
    QString historyPath;
    std::optional<QByteArray> sentPrefix;
};

} // namespace tessel
