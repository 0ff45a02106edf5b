#include "tessel/platform/widgets/QtDialogs.h"

#include "tessel/platform/widgets/FolderPicker.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace tessel {

namespace {

QWidget* ParentWindow()
{
    return QApplication::activeWindow();
}

void Configure(QFileDialog& dialog, const FileDialogRequest& request)
{
    dialog.setWindowTitle(request.title);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (!request.filters.isEmpty()) {
        dialog.setNameFilters(request.filters);
        const int index = request.filterIndex;
        if (index >= 0 && index < request.filters.size())
            dialog.selectNameFilter(request.filters.at(index));
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
}

} // namespace

void QtDialogs::Message(const QString& text, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString(), text, QMessageBox::Ok, ParentWindow());
    // File names and received data may start with '<'; never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString QtDialogs::OpenFile(const FileDialogRequest& request)
{
    QFileDialog dialog(ParentWindow());
    Configure(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::SaveFile(const FileDialogRequest& request)
{
    QFileDialog dialog(ParentWindow());
    Configure(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Our own dialog, not the desktop's: it adds the default suffix before it asks about
    // overwriting, so the question names the file that will really be written.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::PickFolder(const FolderRequest& request)
{
    FolderPicker picker(ParentWindow());
    picker.SetCaptions(request.caption, request.okCaption, request.cancelCaption);
    if (!request.startFolder.isEmpty())
        picker.OpenFolder(request.startFolder);
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return picker.ChosenFolder();
}

} // namespace tessel
