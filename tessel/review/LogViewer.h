#pragma once
// The log viewer: shows the terminal's log read-only, searches it and saves a copy under a
// name the operator picks. It never writes to the file it shows.

#include <QByteArray>
#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessel {

class LogViewer : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 460;
    static constexpr int kClientHeight = 278;

    LogViewer(QString path, bool languageLoaded, QWidget* parent = nullptr);
    // The log lacks its end (the disk filled while it was written): the title and a last line
    // say why. Call before the viewer is shown.
    void SetIncomplete(const QString& reason) { incomplete = reason; }

    // Event handlers, named as on the form.
    void FormShow();
    void cmdSearchClick();
    void cmdSaveClick();
    void cmdCloseClick();
    void FormResize();

    // Controls, named as on the form.
    QPlainTextEdit* txtLog = nullptr;
    QGroupBox* boxSearch = nullptr;
    QLineEdit* txtSearchArg = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString path;
    QString incomplete;
    bool languageLoaded = false;
    bool shown = false;
    QByteArray logBytes;   // the file as read: a saved copy holds exactly these bytes
    QString shownText;     // the view's text, searched
};

} // namespace tessel
