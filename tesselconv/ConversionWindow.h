#pragma once
// The converter's one window: locate the release-2 file, name the new file, convert.

#include "tesselconv/ConversionDialogs.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tesselconv {

// Exit code after a damaged release-2 file was reported.
constexpr int kExitReadError = 1;

struct ConversionEnvironment {
    QString programPath;              // the converter's own program file
    QString userFolder;               // fallback for the output; empty = ~/.config/tessel
    ConversionDialogs* dialogs = nullptr;
    // Ends the program after the read-error message; the default exits at once.
    std::function<void()> terminate;
};

class ConversionWindow : public QWidget {
    Q_OBJECT
public:
    explicit ConversionWindow(ConversionEnvironment environment, QWidget* parent = nullptr);

    // Handlers, named after their controls.
    void FormShow();
    void cmdStep1Click();
    void cmdStep2Click();
    void cmdConvertClick();
    void cmdCloseClick();

    // The dialogs as the window asks for them.
    static FileRequest OpenDialog1();
    FileRequest SaveDialog1() const;

    QLabel* lblFilein = nullptr;
    QLabel* lblFileout = nullptr;
    QPushButton* cmdStep1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* cmdStep2 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* cmdConvert = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* cmdClose = nullptr;

    QString inputPath;    // empty until step 1
    QString outputPath;   // set when the window is first shown
    BoxAnswer backupAnswer = BoxAnswer::No;
    int skippedCount = 0; // records marked deleted in the last conversion

signals:
    // The window was closed: the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void ShowOutputPath();
    void OfferToMoveTextConfigAside();
    ConversionDialogs& Dialogs() const;

    ConversionEnvironment environment;
    QString startOutputPath;  // where the save dialog opens
    bool shown = false;
};

} // namespace tesselconv
