#include "tesselconv/ConversionDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace tesselconv {

namespace {

QWidget* ParentWindow()
{
    return QApplication::activeWindow();
}

void Configure(QFileDialog& dialog, const FileRequest& request)
{
    dialog.setWindowTitle(request.title);
    // Our own dialog, not the desktop's: it adds the default suffix before it checks the
    // name, and it shows the filters as given.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (!request.filters.isEmpty())
        dialog.setNameFilters(request.filters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
}

QString Chosen(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

void QtConversionDialogs::Message(const QString& text, BoxIcon icon)
{
    QMessageBox box(icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString(), text, QMessageBox::Ok, ParentWindow());
    // File names may start with '<'; never let them be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

BoxAnswer QtConversionDialogs::AskYesNoCancel(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, ParentWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    default:
        return BoxAnswer::Cancel;
    }
}

BoxAnswer QtConversionDialogs::AskYesNo(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No,
                    ParentWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

QString QtConversionDialogs::OpenFile(const FileRequest& request)
{
    QFileDialog dialog(ParentWindow());
    Configure(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return Chosen(dialog);
}

QString QtConversionDialogs::SaveFile(const FileRequest& request)
{
    QFileDialog dialog(ParentWindow());
    Configure(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The converter asks its own question about an existing file (keep a backup or not).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    return Chosen(dialog);
}

} // namespace tesselconv
