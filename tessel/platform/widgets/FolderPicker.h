#pragma once
// FolderPicker: the small "Browse" window that picks a folder. A list of places (the file
// system's root and the user's home folder) above a folder list that shows the folder open
// now, the folders it lies in, and its subfolders; a double click or Enter opens a folder.
// OK hands back the folder open in the list, as a full path. Windows ask for it through the
// Dialogs service (QtDialogs runs it), so tests never block on it.

#include <QDialog>
#include <QString>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tessel {

class FolderPicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 308;
    static constexpr int kClientHeight = 251;

    explicit FolderPicker(QWidget* parent = nullptr);

    // Captions from the window that asks; an empty one keeps the designed caption.
    void SetCaptions(const QString& caption, const QString& okCaption, const QString& cancelCaption);
    // Opens `folder` in the list; false (list unchanged) when it is no folder.
    bool OpenFolder(const QString& folder);
    // The folder open in the list now.
    QString CurrentFolder() const { return currentFolder; }
    // The folder chosen with OK; empty until then.
    QString ChosenFolder() const { return chosenFolder; }

    void FormShow();
    void cmdOKClick();
    void cmdCancelClick();

    QComboBox* comboDrives = nullptr;
    QListWidget* listDir = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void listDirActivated(QListWidgetItem* item);
    void comboDrivesChange(int index);

    QString currentFolder;
    QString chosenFolder;
};

} // namespace tessel
